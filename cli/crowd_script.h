// The crowd demo: the demo's character many times over, side by side.
#ifndef KALVERN_CROWD_SCRIPT_H
#define KALVERN_CROWD_SCRIPT_H

#include <string>

namespace kalvern {

/* A script of `characters` characters, each with its own names, proportions,
   instance, markers and mix of the two sample walks, walking side by side for
   the script variable $frames frames; with play false, only the scene is made
   (the crowd benchmark's scene). */
std::string crowd_script_text(int characters, bool play = true);

}  // namespace kalvern

#endif
