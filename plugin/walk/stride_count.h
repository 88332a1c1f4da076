/* The stride count: how many strides the walk has taken by a frame, from
   the instance's "Speed" channel, counted afresh from frame 2 on every
   evaluation.  A walk that stops lands on a whole step. */
#ifndef AMBLER_STRIDE_COUNT_H
#define AMBLER_STRIDE_COUNT_H

#include "kalvern_abi.h"

/* Frames the accumulation runs through at most.  A later frame is counted
   as this one, so a stray frame number (1e12, say) costs one bounded
   evaluation instead of hours; the limit is far past any real scene
   (about nine hours at 30 frames a second). */
constexpr double ClockFrameLimit = 1000000.0;

/* Speeds below this one stand still: at 0.001 a stride would take
   thousands of frames, a foot frozen in the air to the eye. */
constexpr double StandSpeed = 0.001;

/* Frames the count looks ahead for a stop at most (see stride_count.cpp). */
constexpr double StopLookAheadLimit = 4096.0;

struct StrideCount {
  double total; /* strides walked up to the frame */
  double ahead; /* strides walked up to one frame later, never behind total */
  double stand; /* 1 standing after a stop, 0 walking, between as it comes and goes */
  bool defined; /* false when the counts are not finite */
};

/* The count at `frame` for a stride of A frames at speed 0.5 (A > 0); `speed`
   is the speed read at the frame itself. */
StrideCount stride_count(kv_obj instance, double A, double frame, double speed);

#endif
