#include "foot_moments.h"

#include "motion_math.h"
#include "stride_window.h"

PlacedFoot PlacedFeet[2];

namespace {

/* How far along the path its ends are carried on from. */
constexpr double MomentReach = 0.05;

/* The path point at `phase` of the window, carried on along the path's
   ends for a phase before 0 or past 1 (a moment of the stride before or
   after). */
void path_at(const StrideWindow *window, double phase, double out[3]) {
  double end = phase > 1 ? 1 : (phase < 0 ? 0 : phase);
  stride_window_path(window, end, window->first, window->last, out);
  if (end == phase) return;
  double inside[3];
  stride_window_path(window, end > 0 ? 1 - MomentReach : MomentReach, window->first, window->last, inside);
  double beyond = (phase > 1 ? phase - 1 : -phase) / MomentReach;
  for (int i = 0; i < 3; ++i) out[i] += (out[i] - inside[i]) * beyond;
}

/* Notes a foot's moment at phase `at_phase` from or onto `marker`, with the
   phase now p. */
void note_moment(FootMoment *moment, const StrideWindow *window, const double marker[3], double p, double at_phase,
                 double near) {
  double now[3], then[3];
  path_at(window, p, now);
  path_at(window, at_phase, then);
  for (int i = 0; i < 3; ++i) {
    moment->marker[i] = marker[i];
    moment->path_to[i] = then[i] - now[i];
  }
  moment->near = near;
  moment->strides_to = at_phase - p;
}

}  // namespace

void note_foot_moments(const StrideWindow *window, const double (*at)[3], double p, double stride_total,
                       double r, double g) {
  /* The left foot lifts off m2 at the stride's end (m0 of the next, at its
     start) and lands on m2 at its middle, the right foot lifts off m1 at
     the middle and lands on m3 at the end: each lift-off a shift later
     when the release shift holds the foot down, each landing sooner when
     the place shift brings it down sooner. */
  double q = r > 0 ? 0.25 * r / (1 + r) : 0;
  double land = 0.25 / (1 + (g > 0 ? g : 0));
  FootMoment *lift_l = &PlacedFeet[0].lift, *land_l = &PlacedFeet[0].land;
  FootMoment *lift_r = &PlacedFeet[1].lift, *land_r = &PlacedFeet[1].land;
  lift_l->near = land_l->near = lift_r->near = land_r->near = 0;
  if (p >= 0.75 && stride_total > 0) note_moment(lift_l, window, at[2], p, 1 + q, 1 - smoothstep((1 + q - p) / 0.25));
  else if (p < q) note_moment(lift_l, window, at[0], p, q, 1 - smoothstep((q - p) / 0.25));
  else if (p < 0.25) note_moment(lift_l, window, at[0], p, q, 1 - smoothstep((p - q) / (0.25 - q)));
  if (p >= 0.25 && p < 0.25 + land) note_moment(land_l, window, at[2], p, 0.25 + land, smoothstep((p - 0.25) / land));
  else if (p >= 0.25 + land && p < 0.5 + land) note_moment(land_l, window, at[2], p, 0.25 + land, 1 - smoothstep((p - 0.25 - land) / 0.25));
  if (p >= 0.25 && p < 0.5 + q) note_moment(lift_r, window, at[1], p, 0.5 + q, 1 - smoothstep((0.5 + q - p) / 0.25));
  else if (p >= 0.5 + q && p < 0.75) note_moment(lift_r, window, at[1], p, 0.5 + q, 1 - smoothstep((p - 0.5 - q) / (0.25 - q)));
  if (p >= 0.75 && stride_total > 0 && p < 0.75 + land) note_moment(land_r, window, at[3], p, 0.75 + land, smoothstep((p - 0.75) / land));
  else if (p >= 0.75 + land && stride_total > 0) note_moment(land_r, window, at[3], p, 0.75 + land, 1 - smoothstep((p - 0.75 - land) / 0.25));
  else if (p < land && stride_total > 0) note_moment(land_r, window, at[1], p, land - 0.25, 1 - smoothstep((p - land + 0.25) / 0.25));
}
