#include "stride_window.h"

#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "motion_math.h"

namespace {

void midpoint(const double a[3], const double b[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i]) / 2;
}

}  // namespace

int32_t stride_window_last_index(int32_t marker_count) {
  int32_t idx = marker_count - 3;
  return idx - idx % 2;
}

void stride_window_select(double v, int32_t marker_count, double frame, StrideWindow *window) {
  /* The stride number stays a double until it is known to index the list,
     so a huge count never meets an integer conversion. */
  double k = v <= 0 ? 0.0 : std::ceil(v);
  int32_t last_idx = stride_window_last_index(marker_count);
  window->phase = (v + 1) - k;
  window->first = 0;
  window->last = 0;
  if (k <= 1) {
    window->idx = 0;
  } else if (2.0 * (k - 1) > last_idx) {
    window->idx = last_idx;
    window->last = 1;
  } else {
    window->idx = static_cast<int32_t>(2.0 * (k - 1));
  }
  if (window->idx == 0) window->first = 1;

  /* The last strides reach past the list: a foot without a further marker
     stays on the one it stands on, so its midpoints repeat and the path ends
     between the last two markers. */
  double(*p)[3] = window->at + 1;
  for (int i = 0; i < 5; ++i) {
    int32_t entry = window->idx + i;
    if (entry < marker_count) {
      window->marker[i] = finite_marker(&ModuleState.StepMarkers, entry, frame, p[i]);
    } else {
      window->marker[i] = window->marker[i - 2];
      for (int c = 0; c < 3; ++c) p[i][c] = p[i - 2][c];
    }
  }
  for (int i = 0; i < 4; ++i) midpoint(p[i], p[i + 1], window->mid[MidB + i]);
  double *before = window->at[0];
  if (window->idx > 0) {
    finite_marker(&ModuleState.StepMarkers, window->idx - 1, frame, before);
    midpoint(before, p[0], window->mid[MidA]);
  } else {
    for (int i = 0; i < 3; ++i) window->mid[MidA][i] = window->mid[MidB][i];
    for (int i = 0; i < 3; ++i) before[i] = p[1][i] - (p[2][i] - p[0][i]);
  }
}

PathSegment stride_window_segment(const StrideWindow *window, double phase, int32_t first, int32_t last) {
  PathSegment g;
  if (phase < 0.5) {
    g.s = 2 * phase;
    g.prev = window->mid[first ? MidB : MidA];
    g.from = window->mid[MidB];
    g.to = window->mid[MidC];
    g.next = window->mid[last ? MidC : MidD];
  } else {
    g.s = 2 * (phase - 0.5);
    g.prev = window->mid[MidB];
    g.from = window->mid[MidC];
    g.to = window->mid[MidD];
    g.next = window->mid[last ? MidD : MidE];
  }
  return g;
}

bool path_segment_stands(const PathSegment &g) {
  return g.from[0] == g.to[0] && g.from[1] == g.to[1] && g.from[2] == g.to[2];
}

void stride_window_path(const StrideWindow *window, double phase, int32_t first, int32_t last,
                       double out[3]) {
  PathSegment g = stride_window_segment(window, phase, first, last);
  /* A segment without length (the same foot's two markers on one spot, as
     when marching in place) is its end point: the path stands there, and the
     point depends on this frame's markers alone. */
  if (path_segment_stands(g)) {
    for (int i = 0; i < 3; ++i) out[i] = g.to[i];
    return;
  }
  catmull_rom_segment(g.s, g.prev, g.from, g.to, g.next, out);
  /* The body follows the markers' heights without swinging past them: no dip
     below the floor before a stair, no rise above the landing after it. */
  out[1] = monotone_segment(g.s, g.prev[1], g.from[1], g.to[1], g.next[1]);
}

