/*
 * Prepares a rig for the any-object walk and rebuilds the member list that walk plays. The frame
 * handler runs the setup first, while no slider is recorded and the instance has no FootLeftProxy,
 * then the rebuild until AnyObjBuilt is 1. Both leave their results in ModuleState, where the
 * solver finds them.
 */
#include "anyobj_setup.h"

#include "../data/member_list.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"

namespace {

/* Moves the foot's setup pose onto its parent null, hangs the parent under
   Master and leaves the foot at zero below it. */
void hand_foot_to_parent(kv_obj foot, kv_obj parent, kv_obj master) {
  double position[3] = {0, 0, 0};
  double rotation[3] = {0, 0, 0};
  const double zero[3] = {0, 0, 0};
  // The pose must be read before the foot is zeroed below, or the parent would take over zeros.
  HostApi.fxChannelsGet(foot, SelectorPosition, HostApi.fxFrameCalcGet(), position, ChannelFlagsSetup);
  HostApi.fxChannelsGet(foot, SelectorRotation, HostApi.fxFrameCalcGet(), rotation, ChannelFlagsSetup);
  HostApi.fxChannelsSet(parent, SelectorPosition, position, ChannelFlagsSetup);
  HostApi.fxChannelsSet(parent, SelectorRotation, rotation, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorPosition, position, 0);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorRotation, rotation, 0);
  HostApi.fxChannelsSet(foot, SelectorPosition, zero, ChannelFlagsSetup);
  HostApi.fxChannelsSet(foot, SelectorRotation, zero, ChannelFlagsSetup);
  HostApi.fxObjectSetParent(parent, master, 0);
  HostApi.fxObjectSetParent(foot, parent, 0);
}

}  // namespace

void anyobj_setup(EffectData *rig) {
  /* Both parents exist, hidden, before either foot is handed over. */
  kv_obj left = HostApi.fxToolCreate("Null", "FootLeftParent", 0, 0);
  kv_obj right = HostApi.fxToolCreate("Null", "FootRightParent", 0, 0);
  HostApi.fxObjectDrawModeSet(left, "NONE", 0);
  HostApi.fxObjectDrawModeSet(right, "NONE", 0);
  hand_foot_to_parent(rig->FootL, left, rig->Master);
  hand_foot_to_parent(rig->FootR, right, rig->Master);
  // Swapped only after both handovers, which need the real feet; from here the walk moves the
  // nulls and the feet follow as children.
  rig->FootL = left;
  rig->FootR = right;

  kv_obj slider = HostApi.fxToolCreate("Slider", "AmblerAnyObjectSlider", 0, 0);
  // A nonzero slider here also keeps later evaluations from running this setup again.
  ModuleState.AnyObjSlider = slider;
  HostApi.fxObjectSetParent(slider, rig->Master, 0);
  HostApi.fxChannelSetup(slider, "StartFoot", SelectorSliderStartFoot, 0, 0.5, 0.0, 1.0, 0);
  HostApi.fxChannelSetup(slider, "ReleaseFoot", SelectorSliderReleaseFoot, 0, 0.5, 0.0, 1.0, 0);
  // The solver fades proxies by 1 - Walk, so 1 gives KeyFader weight 0.
  HostApi.fxChannelSetup(slider, "Walk", SelectorSliderWalk, 0, 1.0, 0.0, 1.0, 0);
}

void anyobj_rebuild_members(kv_obj master) {
  objlist_release(&ModuleState.AnyObj);
  HostApi.fxGroupFind(ModuleState.GroupName, &ModuleState.Group);
  HostApi.fxObjectSetParent(ModuleState.AnyObjSlider, master, 0);
  // Sized by AnyObjCount, not by the group: a count of 6 makes slots 1 to 4 the recorded ones.
  objlist_make(&ModuleState.AnyObj, ModuleState.AnyObjCount);
  member_fill(nullptr, nullptr);
}
