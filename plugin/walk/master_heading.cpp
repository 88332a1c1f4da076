#include "master_heading.h"

#include <algorithm>
#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "motion_math.h"
#include "stride_window.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

/* Where the feet's steps make up this share of travel and stance, they walk. */
constexpr double WalkingShare = 0.6;

void marker_at(int32_t j, double frame, double out[3]) { finite_marker(&ModuleState.StepMarkers, j, frame, out); }

void midpoint(const double a[3], const double b[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i]) / 2;
}

bool usable(const double f[2]) { return std::isfinite(f[0]) && std::isfinite(f[1]) && (f[0] != 0 || f[1] != 0); }

/* The way over the pair of StepMarkers entries j, j + 1 (0 <= j, j + 2 < n),
   read from the scene, when the feet walk across it: a foot shuffled
   sideways onto its line tells no way.  For j = 0 the spot before is made
   as the window makes it. */
bool walked_pair_way(int32_t j, double frame, double f[2]) {
  double m[4][3];
  for (int i = 0; i < 3; ++i) marker_at(j + i, frame, m[i + 1]);
  if (j > 0) {
    marker_at(j - 1, frame, m[0]);
  } else {
    for (int i = 0; i < 3; ++i) m[0][i] = m[2][i] - (m[3][i] - m[1][i]);
  }
  PairFacing pf;
  pair_facing(m[0], m[1], m[2], m[3], j % 2 == 0, &pf);
  f[0] = pf.way[0];
  f[1] = pf.way[1];
  return usable(f) && pf.travel_share >= WalkingShare;
}

/* The way the feet face over one pair of markers, the StepMarkers entries j
   and j + 1 standing at a and b, with before and after the entries either
   side: its angle (that of (x, z) by atan2(x, z)) and how much of it is
   travel.  Where the feet mark time on the pair, the way of the nearest
   pair they walk across, before it first, with no travel; failing that
   their stance alone (marking time from the start).  Each pair's way thus
   depends on its own place in the list only, and the heading runs on
   unbroken from one window to the next. */
struct KnotWay {
  bool found;
  double angle;
  double share;
};

KnotWay knot_way(const double before[3], const double a[3], const double b[3], const double after[3], int32_t j,
                 int32_t marker_count, double frame) {
  PairFacing pf;
  pair_facing(before, a, b, after, j % 2 == 0, &pf);
  double f[2] = {pf.way[0], pf.way[1]};
  KnotWay k = {true, 0, pf.travel_share};
  if (!usable(f)) {
    k.share = 0;
    bool walked = false;
    for (int32_t i = j - 1; i >= 0 && !walked; --i) walked = walked_pair_way(i, frame, f);
    for (int32_t i = j + 1; i + 2 < marker_count && !walked; ++i) walked = walked_pair_way(i, frame, f);
    if (!walked) {
      f[0] = pf.stance[0];
      f[1] = pf.stance[1];
      k.found = usable(f);
    }
  }
  k.angle = k.found ? std::atan2(f[0], f[1]) : 0;
  return k;
}

/* How far the path's own way can be trusted over one of its segments, from
   the way of its tangent against the feet's way (turning evenly from a0 to
   a1) and its speed against its chord, at nine points: 1 while it keeps
   within 20 degrees and moves at least 0.3 of its chord a unit, 0 past 40
   degrees or below 0.05. */
double segment_trust(const PathSegment &g, double a0, double a1) {
  if (path_segment_stands(g)) return 0;
  double chord = std::hypot(g.to[0] - g.from[0], g.to[2] - g.from[2]);
  if (!(chord > 0)) return 0;
  double turn = std::remainder(a1 - a0, 2 * Pi), worst_way = 0, slowest = 1e300;
  for (int i = 0; i <= 8; ++i) {
    double s = i / 8.0, d[3];
    catmull_rom_tangent(s, g.prev, g.from, g.to, g.next, d);
    slowest = std::min(slowest, std::hypot(d[0], d[2]) / chord);
    double way = std::fabs(std::remainder(std::atan2(d[0], d[2]) - (a0 + s * turn), 2 * Pi));
    worst_way = std::max(worst_way, way * 180 / Pi);
  }
  return smoothstep((40.0 - worst_way) / 20.0) * smoothstep((slowest - 0.05) / 0.25);
}

}  // namespace

bool master_heading(const StrideWindow *window, double phase, int32_t marker_count, double frame,
                    const double *path_heading, double *heading) {
  /* The knots are the pairs the midpoints lie between: (m0, m1) at Mb,
     (m1, m2) at Mc, (m2, m3) at Md; at[1] is m0, a left foot's marker. */
  const double(*at)[3] = window->at;
  const int32_t idx = window->idx;
  bool second = phase >= 0.5;
  double s = second ? 2 * (phase - 0.5) : 2 * phase;
  KnotWay b = knot_way(at[0], at[1], at[2], at[3], idx, marker_count, frame);
  KnotWay c = knot_way(at[1], at[2], at[3], at[4], idx + 1, marker_count, frame);
  KnotWay d = knot_way(at[2], at[3], at[4], at[5], idx + 2, marker_count, frame);
  KnotWay *knot[3] = {&b, &c, &d};
  for (int k = 0; k < 3; ++k)
    if (!knot[k]->found)
      for (int o : {k - 1, k + 1, k - 2, k + 2})
        if (o >= 0 && o < 3 && knot[o]->found) {
          knot[k]->angle = knot[o]->angle;
          knot[k]->found = true;
          break;
        }
  if (!b.found) return false; /* every marker on one spot */
  const KnotWay &k0 = second ? c : b, &k1 = second ? d : c;
  double angle = k0.angle + s * std::remainder(k1.angle - k0.angle, 2 * Pi);
  double facing = heading_toward(std::sin(angle), 0, std::cos(angle));
  double share = k0.share + s * (k1.share - k0.share);

  /* Where the markers travel, the Master faces the next point of its own
     path, which it then follows exactly.  Turning on the spot or marking
     time the feet's steps cancel or stand (share), and on a segment of the
     path that swings away from the way the feet face, or all but stops, as
     it curls round a tight corner or sets off out of a turn, the feet's way
     leads.  A segment is judged whole, and each of its ends by the worse of
     the two segments that meet there, so the hand-over is even and the same
     from either side. */
  double w = 0, off = 0;
  if (path_heading) {
    double tb = segment_trust(stride_window_segment(window, 0.25, window->first, window->last), b.angle, c.angle);
    double tc = segment_trust(stride_window_segment(window, 0.75, window->first, window->last), c.angle, d.angle);
    double end0, end1;
    if (!second) {
      end0 = tb;
      if (idx > 0) { /* the segment Ma -> Mb, the last half stride of the window before */
        double before[3], mid_before[3];
        marker_at(idx - 2, frame, before);
        midpoint(before, at[0], mid_before);
        KnotWay a = knot_way(before, at[0], at[1], at[2], idx - 1, marker_count, frame);
        PathSegment g = {mid_before, window->mid[MidA], window->mid[MidB], window->mid[MidC], 0};
        end0 = std::min(tb, segment_trust(g, a.found ? a.angle : b.angle, b.angle));
      }
      end1 = std::min(tb, tc);
    } else {
      end0 = std::min(tb, tc);
      end1 = tc;
      if (!window->last && idx + 2 <= marker_count - 5) { /* Md -> Me, the next window's first */
        double after[3], mid_after[3];
        marker_at(idx + 5, frame, after);
        midpoint(at[5], after, mid_after);
        KnotWay e = knot_way(at[3], at[4], at[5], after, idx + 3, marker_count, frame);
        PathSegment g = {window->mid[MidC], window->mid[MidD], window->mid[MidE], mid_after, 0};
        end1 = std::min(tc, segment_trust(g, d.angle, e.found ? e.angle : d.angle));
      }
    }
    off = std::remainder(*path_heading - facing, 2 * Pi);
    w = smoothstep((share - 0.35) / (WalkingShare - 0.35)) * (end0 + s * (end1 - end0));
  }
  *heading = facing + w * off;
  return true;
}
