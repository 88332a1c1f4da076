/* The rig walk solver: the stride clock places the feet and the Master, the
   imported walk cycles (blended by the "Walks" slider's weights) pose the
   rest of the rig. */
#ifndef AMBLER_RIG_SOLVER_H
#define AMBLER_RIG_SOLVER_H

#include "../data/effect_data.h"

/* Solves the rig of `rig` for the frame being evaluated; the further walks
   are read from `walks`.  Returns 1 when it ran, 0 when Footsteps has fewer
   than five markers (nothing is written then). */
int rig_walk_solve(kv_obj instance, const EffectData *rig, const ObjList *walks);

#endif
