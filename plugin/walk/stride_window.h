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
  int32_t last;              /* held on the last stride that still has five markers */
  kv_obj marker[5];          /* m0 to m4 */
  double mid[MidpointCount][3]; /* Ma (= Mb when idx is 0) to Me */
  /* World positions of m-1 to m4.  Without an m-1 (idx 0) it is the right
     foot's spot one step before m1, as if the walk had come from there. */
  double at[6][3];
};

/* Chooses the window for the stride count v over `marker_count` markers and
   reads its world positions at `frame`.  v must be finite. */
void stride_window_select(double v, int32_t marker_count, double frame, StrideWindow *window);

/* The point on the path for `phase` through the window; previous and next
   points follow `first` and `last`.  A segment whose two ends coincide gives
   that point. */
void stride_window_path(const StrideWindow *window, double phase, int32_t first, int32_t last,
                       double out[3]);

/* The Master's heading for `phase` through the window.  The way its feet
   face turns from the pair of markers at the start of the half stride to the
   pair at its end (pair_facing), by the shorter way and evenly with the
   path's own parameter; where neither pair tells a way (the feet mark time),
   the nearest pair of StepMarkers that does, before the window first, read
   at `frame`, or failing that the feet's stance.  Where the markers travel,
   `path_heading` (the way to the path's next point; null when the path
   stands) is taken instead while it keeps within 6 degrees of the feet's
   way, blended off by 12, and as far as the feet's steps outweigh their
   stance (travel_share from 0.35 to 0.6).  False, and no heading, when
   nothing tells a way (every marker on one spot). */
bool stride_window_heading(const StrideWindow *window, double phase, int32_t marker_count, double frame,
                           const double *path_heading, double *heading);

#endif
