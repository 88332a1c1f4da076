#include "foot_placement.h"

#include "../frame/host_api.h"
#include "channels.h"
#include "foot_moments.h"
#include "motion_math.h"
#include "stride_window.h"
#include "swing_ground.h"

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
  note_foot_moments(window, at, p, stride_total, r, g);
  PlacedFeet[0].weight = left_fades ? left_weight : 0;
  PlacedFeet[1].weight = right_fades ? right_weight : 0;
  SwingFoot left = swing_foot(foot_left, left_weight, at[0][1], at[1][1], at[2][1], left_on == 0);
  SwingFoot right = swing_foot(foot_right, right_weight, at[1][1], at[2][1], at[3][1], right_on == 1);
  if (left_fades) swing_before_fade(&left);
  if (right_fades) swing_before_fade(&right);
  fade(foot_left, left_fades, left_weight);
  fade(foot_right, right_fades, right_weight);
  if (left_fades) swing_after_fade(&left);
  if (right_fades) swing_after_fade(&right);
}
