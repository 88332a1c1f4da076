#include "leg_reach.h"

#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "foot_moments.h"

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
   the Master's path to where it will be (or was) then, and up or down as
   the walks' own COG moves by then (their proxies read at that moment's
   cycle value), against the marker the foot lifts off or lands on, raised
   by the walks' foot height then; each such drop is eased in over the
   quarter stride before the moment and out over the quarter after.  The
   largest drop holds. */

namespace {

constexpr double LegReachEase = 1.005;
constexpr double LegReachLimit = 1.015;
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
double drop_for(const double hip[3], const double ankle[3], double rest) {
  if (!(rest > 0)) return 0;
  double reach = distance(hip, ankle) / rest;
  if (!(reach > LegReachEase)) return 0;
  double span = LegReachLimit - LegReachEase;
  double eased = rest * (LegReachEase + span * std::tanh((reach - LegReachEase) / span));
  double up = hip[1] - ankle[1];
  double along2 = (hip[0] - ankle[0]) * (hip[0] - ankle[0]) + (hip[2] - ankle[2]) * (hip[2] - ankle[2]);
  if (!(up > 0) || !(eased * eased > along2)) return 0;
  double drop = up - std::sqrt(eased * eased - along2);
  return drop > 0 ? drop : 0;
}

/* The walks' mixed height of `part` (WalkCOG, WalkFootL, WalkFootR) at
   `cycle`: each proxy's height replayed there and read, then put back at
   the cycle of this evaluation. */
double walk_height_at(const WalkCogs *cogs, int part, double cycle) {
  double frame = HostApi.fxFrameCalcGet();
  double height = 0;
  for (int i = 0; i < cogs->count; ++i) {
    kv_obj proxy = cogs->proxy[part][i];
    if (cogs->weight[i] == 0 || proxy == 0) continue;
    double y = 0;
    HostApi.CycleParam(proxy, SelectorPosY, cycle);
    HostApi.fxChannelsGet(proxy, SelectorPosY, frame, &y, ChannelFlagsFrame);
    HostApi.CycleParam(proxy, SelectorPosY, cogs->cycle);
    if (std::isfinite(y)) height += cogs->weight[i] * y;
  }
  return height;
}

/* The cycle value of a moment `strides` of the clock away. */
double cycle_in(const WalkCogs *cogs, double strides) {
  int32_t per = ModuleState.CycleSteps > 2 ? ModuleState.CycleSteps / 2 : 1;
  return cogs->cycle + strides / per;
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

void leg_reach_hold(const EffectData *rig, const LegRest *rest, const WalkCogs *cogs) {
  if (!(rest->length[0] > 0) && !(rest->length[1] > 0)) return;
  double frame = HostApi.fxFrameCalcGet();
  double hip[3], ankle[3];
  if (!world_at(rig->Hip, frame, hip)) return;
  const kv_obj feet[2] = {rig->FootL, rig->FootR};
  double drop = 0;
  double cog_now = 0;
  bool cog_read = false;
  for (int side = 0; side < 2; ++side) {
    if (!(rest->length[side] > 0) || !world_at(feet[side], frame, ankle)) continue;
    double d = drop_for(hip, ankle, rest->length[side]);
    const FootMoment *moments[2] = {&PlacedFeet[side].lift, &PlacedFeet[side].land};
    for (const FootMoment *moment : moments) {
      if (!(moment->near > 0)) continue;
      if (!cog_read) cog_now = walk_height_at(cogs, WalkCOG, cogs->cycle), cog_read = true;
      double cycle = cycle_in(cogs, moment->strides_to);
      double then[3], ankle_then[3];
      for (int i = 0; i < 3; ++i) then[i] = hip[i] + moment->path_to[i], ankle_then[i] = moment->marker[i];
      then[1] += walk_height_at(cogs, WalkCOG, cycle) - cog_now;
      /* Planted on its marker then, the ankle stands as high as the walk's
         own foot height puts it (a heel off the ground before toe-off). */
      ankle_then[1] += walk_height_at(cogs, WalkFootL + side, cycle) * (1 - cogs->flat);
      double coming = moment->near * drop_for(then, ankle_then, rest->length[side]);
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
