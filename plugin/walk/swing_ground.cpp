#include "swing_ground.h"

#include "../frame/host_api.h"
#include "channels.h"
#include "motion_math.h"

/* On level ground nothing here runs.  Otherwise the swing follows the top of
   its step, the highest of its three markers.  Leaving its marker for a top
   above it, the foot lifts first and then moves: its height rises to the
   top by the fade weight SwingRiseWeight, or later for a rise higher than
   SwingRiseSpeed times that (so it never climbs more than SwingRiseSpeed
   over the whole fade: up two treads it rises over a few frames, not in
   the one that lets it go), and its move along the ground (which the fade
   makes as it rises) waits until the fade weight reaches a hold that grows
   with the rise, three quarters of the way to the top (all of it from
   FullHoldRise up): the foot is then most of the way up.  A toe
   is over the next tread from the start, so it must be up before it goes
   forward.  Landing below the top, it stays up there until the weight has
   fallen to SwingLandWeight and comes down from it only over the rest of the
   step.  All of it follows the weight, so it is as smooth as the fade, and
   it adds to what the walk itself lifts. */

namespace {

constexpr double FullHoldRise = 0.1;
constexpr double SwingRiseWeight = 0.4;
constexpr double SwingRiseSpeed = 0.5;
constexpr double SwingHoldShare = 0.75;
constexpr double SwingLandWeight = 0.7;

double frame_now() { return HostApi.fxFrameCalcGet(); }

bool level(const SwingFoot *s) { return !(s->top > s->bottom); }

/* The weight by which a foot leaving for a rise is up at the top. */
double rise_weight(const SwingFoot *s) {
  return clamp((s->top - s->own) / SwingRiseSpeed, SwingRiseWeight, 1);
}

/* The weight up to which a foot leaving for a rise holds its place. */
double hold_weight(const SwingFoot *s) {
  if (!s->leaving) return 0;
  return SwingHoldShare * rise_weight(s) * clamp((s->top - s->own) / FullHoldRise, 0, 1);
}

bool holds(const SwingFoot *s) {
  return !level(s) && hold_weight(s) > 0 && s->weight > 0 && s->weight < 1;
}

void read_position(kv_obj foot, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  HostApi.fxChannelsGet(foot, SelectorPosition, frame_now(), out, ChannelFlagsFrame);
}

}  // namespace

SwingFoot swing_foot(kv_obj foot, double weight, double leave, double between, double land,
                     bool leaving) {
  SwingFoot s = {};
  s.foot = foot;
  s.weight = weight;
  s.own = leaving ? leave : land;
  s.leaving = leaving;
  s.top = leave;
  s.bottom = leave;
  const double others[2] = {between, land};
  for (double h : others) {
    if (h > s.top) s.top = h;
    if (h < s.bottom) s.bottom = h;
  }
  return s;
}

void swing_before_fade(SwingFoot *s) {
  if (holds(s)) read_position(s->foot, s->on_marker);
}

void swing_after_fade(const SwingFoot *s) {
  if (level(s) || !(s->weight > 0)) return;
  if (holds(s)) {
    /* The fade left it the share w of the way from the marker to its stance
       place; it goes only the share that the hold leaves: none up to the
       hold, then evenly to all of it at weight 1. */
    double hold = hold_weight(s);
    double share = clamp((s->weight - hold) / (1 - hold), 0, 1);
    double at[3];
    read_position(s->foot, at);
    for (int i = 0; i < 3; i += 2) at[i] = s->on_marker[i] + (at[i] - s->on_marker[i]) * (share / s->weight);
    HostApi.fxChannelsSet(s->foot, SelectorPosition, at, ChannelFlagsFrame);
  }
  double up = s->leaving ? s->weight / rise_weight(s) : s->weight / SwingLandWeight;
  double floor = s->own + (s->top - s->own) * smoothstep(up);
  double world[3] = {0, 0, 0};
  HostApi.fxChannelsGet(s->foot, SelectorWorldPosition, frame_now(), world, ChannelFlagsFrame);
  double lift = floor - world[1];
  if (lift > 0) HostApi.fxChannelsBlend(s->foot, SelectorPosY, &lift, 1, 0);
}
