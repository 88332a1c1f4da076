/* The step options: "Length", "Cycle steps", "AutoTimingFrame(s)" and
   "Parent Steps", which also chains or unchains the footstep markers. */
#ifndef AMBLER_STEP_OPTIONS_H
#define AMBLER_STEP_OPTIONS_H

#include "kalvern_abi.h"

int32_t KV_CALL length_control(int32_t control, kv_obj instance, void *unused, uint64_t event);
int32_t KV_CALL cycle_steps_control(int32_t control, kv_obj instance, void *unused, uint64_t event);
/* Shared by "AutoTimingFrame" and "AutoTimingFrames". */
int32_t KV_CALL auto_timing_control(int32_t control, kv_obj instance, void *unused, uint64_t event);
int32_t KV_CALL parent_steps_control(int32_t control, kv_obj instance, void *unused, uint64_t event);

#endif
