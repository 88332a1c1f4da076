/* Planting the two feet on their markers and fading their own motion in and
   out around each step. */
#ifndef AMBLER_FOOT_PLACEMENT_H
#define AMBLER_FOOT_PLACEMENT_H

#include "kalvern_abi.h"

struct StrideWindow;


/* Feet for the phase p of the current window: MoveTo left, MoveTo right,
   Align left, Align right, then the fades, left first.  place and release are
   the instance's "PlaceFoot" and "ReleaseFoot" values; stand (0 walking, 1
   standing) takes away the shifts that would hold a foot off the ground. */
void place_feet(kv_obj foot_left, kv_obj foot_right, const StrideWindow *window, double p,
                double stride_total, double place, double release, double stand);

#endif
