#include "rig_solver.h"

#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "foot_moments.h"
#include "leg_reach.h"
#include "marker_list.h"
#include "motion_math.h"
#include "object_motion.h"
#include "rig_pose.h"
#include "stride_clock.h"

namespace {

/* A landing foot flattens for a stand only once its fade has fallen below
   this: higher, it still moves along the ground and needs its lift. */
constexpr double LandingFade = 0.1;

/* Further walks read from the walk list: no more than Walks says, and none
   past the list's real length, so a count from another instance or a damaged
   scene never runs beyond it. */
int32_t walk_slots(const EffectData *rig, const ObjList *walks) {
  return rig->Walks < walks->length ? rig->Walks : walks->length;
}

void position_cycles(const EffectData *rig, const ObjList *walks, double cycle) {
  RigParts proxies = first_walk_proxies(rig);
  for (kv_obj proxy : proxies.part) HostApi.CycleParam(proxy, SelectorMotion, cycle);
  int32_t slots = walk_slots(rig, walks);
  for (int32_t j = 2; j < slots; ++j) {
    kv_obj proxy = objlist_get(walks, j);
    for (int32_t c = 0; c < SliderChannelCount; ++c) HostApi.CycleParam(proxy, c, cycle);
  }
}

void read_weights(kv_obj slider, double weight[SliderChannelCount]) {
  for (int32_t c = 0; c < SliderChannelCount; ++c) {
    weight[c] = 0.0;
    HostApi.fxChannelsGet(slider, c, HostApi.fxFrameCalcGet(), &weight[c], ChannelFlagsFrame);
    weight[c] = finite_or(weight[c], 0.0);
  }
}

/* The walks' COG and foot proxies with their weights, for the legs' reach. */
WalkCogs walk_cogs(const EffectData *rig, const ObjList *walks, const RigParts *first,
                   const double weight[SliderChannelCount], double cycle, double flat) {
  WalkCogs cogs = {};
  cogs.cycle = cycle;
  cogs.flat = flat;
  const int parts[WalkHeightParts] = {PartCOG, PartFootL, PartFootR};
  for (int k = 0; k < WalkHeightParts; ++k) cogs.proxy[k][0] = first->part[parts[k]];
  cogs.weight[0] = weight[0];
  cogs.count = 1;
  if (rig->Walks > 4) {
    int32_t slots = walk_slots(rig, walks);
    for (int32_t m = 1; 17 * m < slots && m < SliderChannelCount; ++m, ++cogs.count) {
      RigParts further = further_walk_proxies(walks, m);
      for (int k = 0; k < WalkHeightParts; ++k) cogs.proxy[k][m] = further.part[parts[k]];
      cogs.weight[m] = weight[m];
    }
  }
  return cogs;
}

}  // namespace

int rig_walk_solve(kv_obj instance, const EffectData *rig, const ObjList *walks) {
  int32_t markers = marker_list_build(rig->Footsteps);
  if (markers == 0) return 0;

  double cog_height = 0.0, foot_height = 0.0;
  HostApi.fxChannelsGet(rig->COG, SelectorPosY, 0.0, &cog_height, ChannelFlagsSetup);
  HostApi.fxChannelsGet(rig->FootL, SelectorPosY, 0.0, &foot_height, ChannelFlagsSetup);
  double leg_height = cog_height - foot_height;
  LegRest rest = leg_rest(rig);

  double cycle = stride_clock(instance, rig->Master, rig->FootL, rig->FootR, rig->ATFrames, markers);
  ModuleState.RigCycleValue = cycle;
  position_cycles(rig, walks, cycle);

  double stride = object_distance(rig->FootL, rig->FootR);

  double weight[SliderChannelCount];
  read_weights(rig->WalksSlider, weight);

  RigParts first = first_walk_proxies(rig);
  RigPose pose;
  rig_pose_read(&first, &pose);
  rig_pose_scale(&pose, weight[0]);

  /* Only twelve weights exist: a walk past the eleventh further one has no
     weight channel and takes no part in the mix. */
  if (rig->Walks > 4) {
    int32_t slots = walk_slots(rig, walks);
    for (int32_t m = 1; 17 * m < slots && m < SliderChannelCount; ++m) {
      RigParts further = further_walk_proxies(walks, m);
      rig_pose_add(&further, weight[m], &pose);
    }
  }

  /* Long strides pull a lowered body lower.  COG and foot at the same height
     at frame 0 leave no leg to measure against; the dip is then left out
     rather than sending the COG to infinity. */
  if (pose.cog_position[1] <= 0 && leg_height != 0) {
    double stride_ratio = stride / leg_height;
    if (std::isfinite(stride_ratio)) pose.cog_position[1] *= stride_ratio * finite_or(rig->LowMulti, 1.0);
  }

  /* A walk that stands holds its cycle on a whole step, where one foot has
     just struck (toes up) and the other is about to leave (heel up): over
     the last step into a stand a planted foot comes down flat, and over the
     first step out of it rolls again as the walk does.  A foot in the air
     keeps the walk's own motion (its lift clears the ground) and flattens
     only as it is planted. */
  double flat = smoothstep((StrideClock.Stand - 0.5) / 0.5);
  for (int side = 0; side < 2 && flat > 0; ++side)
    rig_pose_scale_foot(&pose, side, 1 - flat * (1 - smoothstep(PlacedFeet[side].weight / LandingFade)));

  RigParts objects = rig_objects(rig);
  rig_pose_apply(&objects, &pose);
  WalkCogs cogs = walk_cogs(rig, walks, &first, weight, cycle, flat);
  leg_reach_hold(rig, &rest, &cogs);
  marker_list_release();
  return 1;
}
