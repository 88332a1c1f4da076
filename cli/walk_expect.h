// The `expect` forms of the script language that judge the recorded walk as
// an animator does: skate, jumps, ground, heading, the body between its feet,
// finite values, and scrubbing in random order against playing forward.
#ifndef KALVERN_WALK_EXPECT_H
#define KALVERN_WALK_EXPECT_H

#include <string>
#include <vector>

#include "session.h"

namespace kalvern {

/* When words[1] names a measure, checks it over the recorded frames and returns true (UserError when it
   does not hold or the words do not fit); false for any other `expect`. */
bool walk_expect(Session &session, const std::vector<std::string> &words);

struct ScrubResult {
  double largest_difference = 0;
  double frame = 0;   /* where it was largest */
  std::string object; /* and whose pose */
};
/* Evaluates the recorded frames again in a shuffled order (the same for a seed on every platform), compares
   every tracked object's pose and fade with the recorded one, then evaluates the last recorded frame again. */
ScrubResult scrub_against_play(Session &session, uint32_t seed);

}  // namespace kalvern

#endif
