/* Planting the two feet on their markers and fading their own motion in and
   out around each step. */
#ifndef AMBLER_FOOT_PLACEMENT_H
#define AMBLER_FOOT_PLACEMENT_H

#include "kalvern_abi.h"

struct StrideWindow;

/* A foot's lift-off or landing as place_feet last saw it coming or going:
   the marker it lifts off or lands on, how near the moment is (1 at it,
   easing to 0 a quarter stride before and after; 0 otherwise) and how far
   the Master's path moves from now to that moment, and how many strides
   of the clock lie between (below 0: the moment has passed). */
struct FootMoment {
  double marker[3];
  double near;
  double path_to[3];
  double strides_to;
};
struct PlacedFoot {
  FootMoment lift, land;
  double weight; /* its fade weight: 0 planted (or no fade), 1 in the walk's own motion */
};
extern PlacedFoot PlacedFeet[2];

/* Feet for the phase p of the current window: MoveTo left, MoveTo right,
   Align left, Align right, then the fades, left first.  place and release are
   the instance's "PlaceFoot" and "ReleaseFoot" values; stand (0 walking, 1
   standing) takes away the shifts that would hold a foot off the ground. */
void place_feet(kv_obj foot_left, kv_obj foot_right, const StrideWindow *window, double p,
                double stride_total, double place, double release, double stand);

#endif
