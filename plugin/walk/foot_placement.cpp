#include "foot_placement.h"

#include "../frame/host_api.h"
#include "channels.h"
#include "motion_math.h"
#include "stride_window.h"
#include "swing_ground.h"

PlacedFoot PlacedFeet[2];

namespace {

/* Weight of a foot over the quarter before it changes marker: 0 at the
   quarter's start (held there longer by a positive release shift), 1 at its end. */
double rising_weight(double a, double release_shift) {
  return 1 - clamp(a + a * release_shift, 0, 1);
}

/* Weight over the quarter after it changed marker: 1 back to 0, sooner with a
   positive place shift. */
double falling_weight(double a, double place_shift) {
  return clamp(a - place_shift * (1 - a), 0, 1);
}

void fade(kv_obj foot, bool fades, double weight) {
  if (!fades) return;
  HostApi.KeyFader(foot, HostApi.fxFrameCalcGet(), HostApi.fxFrameCalcGet(), SelectorMotion,
                   weight);
}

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

void place_feet(kv_obj foot_left, kv_obj foot_right, const StrideWindow *window, double p,
                double stride_total, double place, double release, double stand) {
  double r = (release - 0.5) * 2;
  double g = (place - 0.5) * 2;
  /* A negative shift leaves a foot above 0 at a whole step; a walk coming to
     stand (a stop, the last marker) lets it go, so both feet come down. */
  if (r < 0) r *= 1 - stand;
  if (g < 0) g *= 1 - stand;
  int left_on = 0, right_on = 1;
  /* A phase that is not a number, or p >= 0.75 before any stride was walked,
     leaves the feet on m0 and m1 without fades. */
  bool left_fades = false, right_fades = false;
  double left_weight = 0, right_weight = 0;
  if (p < 0.25) {
    left_fades = true;
    left_weight = rising_weight(1 - p / 0.25, r);
  } else if (p < 0.5) {
    left_on = 2;
    left_fades = true;
    left_weight = falling_weight(1 - (p - 0.25) / 0.25, g);
  } else if (p < 0.75) {
    left_on = 2;
    left_fades = right_fades = true;
    right_weight = rising_weight(1 - (p - 0.5) / 0.25, r);
  } else if (p >= 0.75 && stride_total > 0) {
    left_on = 2;
    right_on = 3;
    left_fades = right_fades = true;
    right_weight = falling_weight(1 - (p - 0.75) / 0.25, g);
  }
  kv_obj left_target = window->marker[left_on];
  kv_obj right_target = window->marker[right_on];
  HostApi.MoveTo(foot_left, left_target, 1);
  HostApi.MoveTo(foot_right, right_target, 1);
  HostApi.Align(foot_left, left_target, 1);
  HostApi.Align(foot_right, right_target, 1);
  /* The left foot steps from m0 over m1 to m2, the right from m1 over m2 to m3. */
  const double(*at)[3] = window->at + 1;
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
  PlacedFeet[0].weight = left_fades ? left_weight : 0;
  PlacedFeet[1].weight = right_fades ? right_weight : 0;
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
  SwingFoot left = swing_foot(foot_left, left_weight, at[0][1], at[1][1], at[2][1], left_on == 0);
  SwingFoot right = swing_foot(foot_right, right_weight, at[1][1], at[2][1], at[3][1], right_on == 1);
  if (left_fades) swing_before_fade(&left);
  if (right_fades) swing_before_fade(&right);
  fade(foot_left, left_fades, left_weight);
  fade(foot_right, right_fades, right_weight);
  if (left_fades) swing_after_fade(&left);
  if (right_fades) swing_after_fade(&right);
}
