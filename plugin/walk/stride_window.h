/* One window of five consecutive markers, chosen from a stride count. */
#ifndef AMBLER_STRIDE_WINDOW_H
#define AMBLER_STRIDE_WINDOW_H

#include "kalvern_abi.h"

/* Midpoints of the window, in path order. */
enum WindowMidpoint { MidA, MidB, MidC, MidD, MidE, MidpointCount };

struct StrideWindow {
  int32_t idx;               /* StepMarkers index of m0 */
  double phase;              /* how far into the stride, (0, 1] for a positive count */
  int32_t first;             /* idx is 0 */
  int32_t last;              /* held on the last stride: the count ran past the markers */
  kv_obj marker[5];          /* m0 to m4; past the list's end, the same foot's marker before */
  double mid[MidpointCount][3]; /* Ma (= Mb when idx is 0) to Me */
  /* World positions of m-1 to m4.  Without an m-1 (idx 0) it is the right
     foot's spot one step before m1, as if the walk had come from there. */
  double at[6][3];
};

/* StepMarkers index of the last stride's m0: every marker is stepped on, so
   the last stride starts on the third or fourth entry from the end. */
int32_t stride_window_last_index(int32_t marker_count);

/* Chooses the window for the stride count v over `marker_count` markers and
   reads its world positions at `frame`.  v must be finite. */
void stride_window_select(double v, int32_t marker_count, double frame, StrideWindow *window);

/* The point on the path for `phase` through the window; previous and next
   points follow `first` and `last`.  A segment whose two ends coincide gives
   that point. */
void stride_window_path(const StrideWindow *window, double phase, int32_t first, int32_t last,
                       double out[3]);

/* A segment of the path: from one midpoint to the next (Mb to Mc in the
   first half of the stride, Mc to Md in the second), its parameter s for
   the phase, and the points before and after that shape it. */
struct PathSegment {
  const double *prev, *from, *to, *next;
  double s;
};

/* The segment of the path for `phase`; previous and next points follow
   `first` and `last`. */
PathSegment stride_window_segment(const StrideWindow *window, double phase, int32_t first, int32_t last);

/* True when the segment has no length: the path stands at its end point. */
bool path_segment_stands(const PathSegment &g);

#endif
