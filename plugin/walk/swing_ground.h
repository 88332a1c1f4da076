/* A swinging foot over uneven ground: markers at different heights (a stair,
   a kerb, a slope) put ground under the swing that the fade alone, a straight
   blend between marker and stance place, would pass through. */
#ifndef AMBLER_SWING_GROUND_H
#define AMBLER_SWING_GROUND_H

#include "kalvern_abi.h"

/* One foot's step over the heights of its three markers (the one it leaves,
   the other foot's, the one it lands on) in the quarter whose own marker is
   the one it leaves or the one it lands on. */
struct SwingFoot {
  kv_obj foot;
  double weight;          /* its fade weight */
  double own, top, bottom;
  bool leaving;           /* own is the marker the step leaves */
  double on_marker[3];    /* its position (own channels) on the marker, before the fade */
};

SwingFoot swing_foot(kv_obj foot, double weight, double leave, double between, double land,
                     bool leaving);

/* Before the foot's fade: keeps where it stands on its marker, when the
   step needs it. */
void swing_before_fade(SwingFoot *swing);

/* After the fades: over a rise from its own marker it moves along the ground
   only once it has lifted, and it is raised to the ground it passes over. */
void swing_after_fade(const SwingFoot *swing);

#endif
