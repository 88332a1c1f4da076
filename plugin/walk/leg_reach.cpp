#include "leg_reach.h"

#include <cmath>

#include "../frame/host_api.h"
#include "channels.h"
#include "foot_placement.h"

/* A leg reaching up to LegReachEase times its rest length is left alone.
   Past that its length is eased toward LegReachLimit, never reaching it:
   the reach r becomes ease + span * tanh((r - ease) / span), which meets r
   with the same slope at the ease, so the body starts down without a kink
   and goes down by as much as the leg would have stretched.  The COG is
   lowered by what brings the longer leg to that length.

   A foot leaves the ground and comes down onto a lower tread in a frame or
   two, far quicker than a body should move, and a leg is longest in the
   frames around those moments: judged by the ankles alone, the body would
   drop in a frame or two and spring up again.  So each leg is also judged
   at its foot's lift-off and at its landing, from the hip carried along
   the Master's path to where it will be (or was) then, against the marker
   the foot lifts off or lands on; each such drop is eased in over the
   quarter stride before the moment and out over the quarter after.  The
   largest drop holds. */

namespace {

constexpr double LegReachEase = 1.005;
constexpr double LegReachLimit = 1.015;
/* A foreseen moment is judged with the hip at its height now, which the
   walk's own bob may lower by then: it counts only beyond this share of
   the rest length more. */
constexpr double ForeseenSlack = 0.02;
/* Parents walked up from the hip looking for the COG, at most. */
constexpr int HipDepthLimit = 64;

bool hangs_below(kv_obj object, kv_obj ancestor) {
  kv_obj parent = HostApi.fxObjectParent(object, 0);
  for (int depth = 0; parent != 0 && depth < HipDepthLimit; ++depth) {
    if (parent == ancestor) return true;
    parent = HostApi.fxObjectParent(parent, 0);
  }
  return false;
}

bool world_at(kv_obj object, double frame, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  HostApi.fxChannelsGet(object, SelectorWorldPosition, frame, out, ChannelFlagsFrame);
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

double distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* How far the hip must come down for a leg from `hip` to `ankle` to reach
   no farther than the eased length; 0 where lowering cannot help (the hip
   not above the ankle, the ankle out of reach along the ground). */
double drop_for(const double hip[3], const double ankle[3], double rest, double slack) {
  if (!(rest > 0)) return 0;
  double reach = distance(hip, ankle) / rest - slack;
  if (!(reach > LegReachEase)) return 0;
  double span = LegReachLimit - LegReachEase;
  double eased = rest * (LegReachEase + span * std::tanh((reach - LegReachEase) / span));
  double up = hip[1] - ankle[1];
  double along2 = (hip[0] - ankle[0]) * (hip[0] - ankle[0]) + (hip[2] - ankle[2]) * (hip[2] - ankle[2]);
  if (!(up > 0) || !(eased * eased > along2)) return 0;
  double drop = up - std::sqrt(eased * eased - along2);
  return drop > 0 ? drop : 0;
}

}  // namespace

LegRest leg_rest(const EffectData *rig) {
  LegRest rest = {{0, 0}};
  if (!hangs_below(rig->Hip, rig->COG)) return rest;
  double hip[3], ankle[3];
  if (!world_at(rig->Hip, 0.0, hip)) return rest;
  const kv_obj feet[2] = {rig->FootL, rig->FootR};
  for (int side = 0; side < 2; ++side) {
    if (!world_at(feet[side], 0.0, ankle)) continue;
    double length = distance(hip, ankle);
    if (std::isfinite(length) && length > 1e-6) rest.length[side] = length;
  }
  return rest;
}

void leg_reach_hold(const EffectData *rig, const LegRest *rest) {
  if (!(rest->length[0] > 0) && !(rest->length[1] > 0)) return;
  double frame = HostApi.fxFrameCalcGet();
  double hip[3], ankle[3];
  if (!world_at(rig->Hip, frame, hip)) return;
  const kv_obj feet[2] = {rig->FootL, rig->FootR};
  double drop = 0;
  for (int side = 0; side < 2; ++side) {
    if (!(rest->length[side] > 0) || !world_at(feet[side], frame, ankle)) continue;
    double d = drop_for(hip, ankle, rest->length[side], 0);
    const FootMoment *moments[2] = {&PlacedFeet[side].lift, &PlacedFeet[side].land};
    for (const FootMoment *moment : moments) {
      if (!(moment->near > 0)) continue;
      double then[3];
      for (int i = 0; i < 3; ++i) then[i] = hip[i] + moment->path_to[i];
      double coming = moment->near * drop_for(then, moment->marker, rest->length[side], ForeseenSlack);
      if (coming > d) d = coming;
    }
    if (d > drop) drop = d;
  }
  if (!(drop > 0)) return;
  double down = -drop;
  HostApi.fxChannelsBlend(rig->COG, SelectorPosY, &down, 1, 0);
  /* The COG moves in its parent's space: a scaled Master moves the hip by
     more or less than that, so the rest of the way is made good once. */
  double lowered[3];
  if (!world_at(rig->Hip, frame, lowered)) return;
  double moved = hip[1] - lowered[1];
  if (moved > 0 && std::fabs(moved - drop) > 1e-9 * drop) {
    double more = -drop * (drop / moved - 1);
    HostApi.fxChannelsBlend(rig->COG, SelectorPosY, &more, 1, 0);
  }
}
