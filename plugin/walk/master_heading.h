/* Where the Master faces: along its path where its feet's markers travel,
   the way its feet face where they turn on the spot or mark time. */
#ifndef AMBLER_MASTER_HEADING_H
#define AMBLER_MASTER_HEADING_H

#include "kalvern_abi.h"

struct StrideWindow;

/* The Master's heading for `phase` through the window.  The way its feet
   face turns from the pair of markers at the start of the half stride to the
   pair at its end (pair_facing), by the shorter way and evenly with the
   path's own parameter; where the feet mark time on a pair, the way of the
   nearest pair of StepMarkers they walk across (read at `frame`), before it
   first, or failing that their stance.  Where the markers travel,
   `path_heading` (the way to the path's next point; null when the path
   stands) is taken instead, as far as the feet's steps outweigh their
   stance (travel_share from 0.35 to 0.6) and the path's segments keep near
   the feet's way and to their pace.  False, and no heading, when nothing
   tells a way (every marker on one spot). */
bool master_heading(const StrideWindow *window, double phase, int32_t marker_count, double frame,
                    const double *path_heading, double *heading);

#endif
