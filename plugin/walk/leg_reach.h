/* Legs that never reach past their length.  The body follows the walks'
   COG over the markers' midpoints; a long step, or a foot on a lower tread
   or a dip in the ground, can leave an ankle farther from the hip than the
   leg is long.  The COG then comes down until it is not. */
#ifndef AMBLER_LEG_REACH_H
#define AMBLER_LEG_REACH_H

#include "../data/effect_data.h"

/* Each leg's length hip to ankle in the rig as it stands at frame 0; 0 for a
   leg that cannot be judged (the hip not below the COG, the lengths not
   finite).  Read before the walk moves the feet. */
struct LegRest {
  double length[2]; /* left, right */
};

LegRest leg_rest(const EffectData *rig);

/* The walks as the rig solver mixed them: each walk's COG and foot proxies
   with its weight, the cycle value they were replayed at, and how far the
   feet's own motion is flattened for a stand (0 to 1). */
enum WalkHeightPart { WalkCOG, WalkFootL, WalkFootR, WalkHeightParts };
struct WalkCogs {
  kv_obj proxy[WalkHeightParts][12];
  double weight[12];
  int count;
  double cycle;
  double flat;
};

/* After the pose is applied: lowers the COG, smoothly with each leg's
   reach, so that neither ankle is farther from the hip than LegReachLimit
   times its rest length.  Nothing changes while both legs reach no farther
   than LegReachEase times theirs. */
void leg_reach_hold(const EffectData *rig, const LegRest *rest, const WalkCogs *cogs);

#endif
