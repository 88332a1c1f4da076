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

void stride_window_select(double v, int32_t marker_count, double frame, StrideWindow *window) {
  /* The stride number stays a double until it is known to index the list,
     so a huge count never meets an integer conversion. */
  double k = v <= 0 ? 0.0 : std::ceil(v);
  window->phase = (v + 1) - k;
  window->first = 0;
  window->last = 0;
  if (k <= 1) {
    window->idx = 0;
  } else if (2.0 * (k - 1) > marker_count - 5) {
    window->idx = marker_count - 6 + marker_count % 2;
    window->last = 1;
  } else {
    window->idx = static_cast<int32_t>(2.0 * (k - 1));
  }
  if (window->idx == 0) window->first = 1;

  double(*p)[3] = window->at + 1;
  for (int i = 0; i < 5; ++i) {
    window->marker[i] = objlist_get(&ModuleState.StepMarkers, window->idx + i);
    read_world(window->marker[i], frame, p[i]);
  }
  for (int i = 0; i < 4; ++i) midpoint(p[i], p[i + 1], window->mid[MidB + i]);
  double *before = window->at[0];
  if (window->idx > 0) {
    read_world(objlist_get(&ModuleState.StepMarkers, window->idx - 1), frame, before);
    midpoint(before, p[0], window->mid[MidA]);
  } else {
    for (int i = 0; i < 3; ++i) window->mid[MidA][i] = window->mid[MidB][i];
    for (int i = 0; i < 3; ++i) before[i] = p[1][i] - (p[2][i] - p[0][i]);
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
}

namespace {

constexpr double Pi = 3.14159265358979323846;

bool usable(const double f[2]) { return std::isfinite(f[0]) && std::isfinite(f[1]) && (f[0] != 0 || f[1] != 0); }

/* The facing over the pair of StepMarkers entries j, j + 1 (j >= 0, j + 2 < n),
   read from the scene; for j = 0 the spot before is made as in the window. */
bool list_pair_facing(int32_t j, double frame, double f[2]) {
  double m[4][3];
  for (int i = 0; i < 3; ++i) read_world(objlist_get(&ModuleState.StepMarkers, j + i), frame, m[i + 1]);
  if (j > 0) {
    read_world(objlist_get(&ModuleState.StepMarkers, j - 1), frame, m[0]);
  } else {
    for (int i = 0; i < 3; ++i) m[0][i] = m[2][i] - (m[3][i] - m[1][i]);
  }
  PairFacing pf;
  pair_facing(m[0], m[1], m[2], m[3], j % 2 == 0, &pf);
  f[0] = pf.way[0];
  f[1] = pf.way[1];
  return usable(f);
}

double smoothstep(double x) {
  x = clamp(x, 0, 1);
  return x * x * (3 - 2 * x);
}

}  // namespace

bool stride_window_heading(const StrideWindow *window, double phase, int32_t marker_count, double frame,
                           const double *path_heading, double *heading) {
  /* The half stride from Mb to Mc runs between the pairs (m0, m1) and
     (m1, m2); from Mc to Md between (m1, m2) and (m2, m3).  at[1] is m0, a
     left foot's marker, and so is every other one from it. */
  int from = phase < 0.5 ? 1 : 2;
  double s = phase < 0.5 ? 2 * phase : 2 * (phase - 0.5);
  PairFacing pf[2];
  double f[2][2];
  bool have[2];
  for (int k = 0; k < 2; ++k) {
    int first = from + k;
    pair_facing(window->at[first - 1], window->at[first], window->at[first + 1], window->at[first + 2],
                first % 2 == 1, &pf[k]);
    f[k][0] = pf[k].way[0];
    f[k][1] = pf[k].way[1];
    have[k] = usable(f[k]);
  }
  double share = 0;
  if (!have[0] && !have[1]) {
    /* Marking time: the way the feet last walked, or else the way they walk
       on next, or else their stance alone. */
    int32_t pair = window->idx + from - 1;
    bool found = false;
    for (int32_t j = pair - 1; j >= 0 && !found; --j) found = list_pair_facing(j, frame, f[0]);
    for (int32_t j = pair + 2; j + 2 < marker_count && !found; ++j) found = list_pair_facing(j, frame, f[0]);
    if (!found) {
      f[0][0] = pf[0].stance[0];
      f[0][1] = pf[0].stance[1];
      if (!usable(f[0])) return false;
    }
    f[1][0] = f[0][0];
    f[1][1] = f[0][1];
  } else {
    int k = have[0] ? 0 : 1;
    if (!have[1 - k]) {
      f[1 - k][0] = f[k][0];
      f[1 - k][1] = f[k][1];
      pf[1 - k].travel_share = pf[k].travel_share;
    }
    share = pf[0].travel_share + s * (pf[1].travel_share - pf[0].travel_share);
  }
  double a0 = std::atan2(f[0][0], f[0][1]), a1 = std::atan2(f[1][0], f[1][1]);
  double angle = a0 + s * std::remainder(a1 - a0, 2 * Pi);
  double facing = heading_toward(std::sin(angle), 0, std::cos(angle));
  /* Where the markers travel, the Master faces the next point of its own
     path, as long as that keeps near the way its feet face: the path's
     curve is then followed exactly.  Turning on the spot, marking time, or
     where the path curls round a tight corner, the feet's way leads. */
  double w = 0, off = 0;
  if (path_heading) {
    off = std::remainder(*path_heading - facing, 2 * Pi);
    w = smoothstep((share - 0.35) / 0.25) * smoothstep((12.0 - std::fabs(off) * 180 / Pi) / 6.0);
  }
  *heading = facing + w * off;
  return true;
}
