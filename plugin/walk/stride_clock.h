/* The stride clock: turns the current frame into a stride and a phase along
   StepMarkers, plants the feet, fades their own motion around each step and
   moves the Master along its path between the feet. */
#ifndef AMBLER_STRIDE_CLOCK_H
#define AMBLER_STRIDE_CLOCK_H

#include "kalvern_abi.h"

/* Module-wide clock state, shared by every instance.  Every evaluation
   computes all of it afresh from its frame and the scene, so scrubbing gives
   what playing forward gives. */
struct StrideClockVars {
  double StrideTotal;        /* strides walked up to the current frame */
  double StrideAhead;        /* strides walked up to one frame later */
  int32_t FirstStride;       /* 1 when the current window starts at marker 0 */
  int32_t LastStride;        /* 1 when the walk has come to the last marker and stands */
  double MasterPathPoint[3]; /* the Master's place on its path */
  double LookAheadPoint[3];  /* the path one frame ahead; the Master faces it */
  double Stand;              /* 1 standing (after a stop, at the end), 0 walking, between as it comes and goes */
};

extern StrideClockVars StrideClock;

/* Runs the clock for `marker_count` entries of StepMarkers (at least five)
   and returns the cycle value the walk cycles are replayed at. */
double stride_clock(kv_obj instance, kv_obj master, kv_obj foot_left, kv_obj foot_right,
                    int32_t at_frames, int32_t marker_count);

#endif
