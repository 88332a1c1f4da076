/* StepMarkers: the footstep markers of one evaluation.  Entry 0 is the
   Footsteps object, then the objects below it in depth-first order; even
   entries are left-foot targets, odd entries right-foot targets. */
#ifndef AMBLER_MARKER_LIST_H
#define AMBLER_MARKER_LIST_H

#include "kalvern_abi.h"

/* Fewest entries a walk needs: one window of five markers. */
constexpr int32_t MarkerWindowSize = 5;

/* Rebuilds StepMarkers from Footsteps and returns its length, or 0 when
   there are fewer than MarkerWindowSize entries (StepMarkers then keeps
   what it held). */
int32_t marker_list_build(kv_obj footsteps);

void marker_list_release(void);

#endif
