#include "stride_window.h"

#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "motion_math.h"

namespace {

void read_world(kv_obj marker, double frame, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  HostApi.fxChannelsGet(marker, SelectorWorldPosition, frame, out, ChannelFlagsFrame);
}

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
  for (int i = 0; i < 5; ++i) {
    int32_t entry = window->idx + i;
    if (entry < marker_count) {
      window->marker[i] = objlist_get(&ModuleState.StepMarkers, entry);
      read_world(window->marker[i], frame, window->at[i]);
    } else {
      window->marker[i] = window->marker[i - 2];
      for (int c = 0; c < 3; ++c) window->at[i][c] = window->at[i - 2][c];
    }
  }
  for (int i = 0; i < 4; ++i) midpoint(window->at[i], window->at[i + 1], window->mid[MidB + i]);
  if (window->idx > 0) {
    double before[3];
    read_world(objlist_get(&ModuleState.StepMarkers, window->idx - 1), frame, before);
    midpoint(before, window->at[0], window->mid[MidA]);
  } else {
    for (int i = 0; i < 3; ++i) window->mid[MidA][i] = window->mid[MidB][i];
  }
}

void stride_window_path(const StrideWindow *window, double phase, int32_t first, int32_t last,
                       double out[3]) {
  const double *prev, *from, *to, *next;
  double s;
  if (phase < 0.5) {
    s = 2 * phase;
    prev = window->mid[first ? MidB : MidA];
    from = window->mid[MidB];
    to = window->mid[MidC];
    next = window->mid[last ? MidC : MidD];
  } else {
    s = 2 * (phase - 0.5);
    prev = window->mid[MidB];
    from = window->mid[MidC];
    to = window->mid[MidD];
    next = window->mid[last ? MidD : MidE];
  }
  /* A segment without length (the same foot's two markers on one spot, as
     when marching in place) is its end point: the path stands there, and the
     point depends on this frame's markers alone. */
  if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) {
    for (int i = 0; i < 3; ++i) out[i] = to[i];
    return;
  }
  catmull_rom_segment(s, prev, from, to, next, out);
  /* The body follows the markers' heights without swinging past them: no dip
     below the floor before a stair, no rise above the landing after it. */
  out[1] = monotone_segment(s, prev[1], from[1], to[1], next[1]);
}
