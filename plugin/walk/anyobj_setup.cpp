#include "anyobj_setup.h"

#include "../data/member_list.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"

namespace {

/* Moves the foot's setup pose onto a new parent null under Master and leaves
   the foot at zero below it.  Returns the parent. */
kv_obj make_foot_parent(kv_obj foot, kv_obj master, const char *name) {
  kv_obj parent = HostApi.fxToolCreate("Null", name, 0, 0);
  HostApi.fxObjectDrawModeSet(parent, "NONE", 0);

  double position[3] = {0, 0, 0};
  double rotation[3] = {0, 0, 0};
  const double zero[3] = {0, 0, 0};
  HostApi.fxChannelsGet(foot, SelectorPosition, HostApi.fxFrameCalcGet(), position, ChannelFlagsSetup);
  HostApi.fxChannelsGet(foot, SelectorRotation, HostApi.fxFrameCalcGet(), rotation, ChannelFlagsSetup);
  HostApi.fxChannelsSet(parent, SelectorPosition, position, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorPosition, position, 0);
  HostApi.fxChannelsSet(parent, SelectorRotation, rotation, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorRotation, rotation, 0);
  HostApi.fxChannelsSet(foot, SelectorPosition, zero, ChannelFlagsSetup);
  HostApi.fxChannelsSet(foot, SelectorRotation, zero, ChannelFlagsSetup);
  HostApi.fxObjectSetParent(parent, master, 0);
  HostApi.fxObjectSetParent(foot, parent, 0);
  return parent;
}

}  // namespace

void anyobj_setup(EffectData *rig) {
  rig->FootL = make_foot_parent(rig->FootL, rig->Master, "FootLeftParent");
  rig->FootR = make_foot_parent(rig->FootR, rig->Master, "FootRightParent");

  kv_obj slider = HostApi.fxToolCreate("Slider", "AmblerAnyObjectSlider", 0, 0);
  ModuleState.AnyObjSlider = slider;
  HostApi.fxObjectSetParent(slider, rig->Master, 0);
  HostApi.fxChannelSetup(slider, "StartFoot", SelectorSliderStartFoot, 0, 0.5, 0.0, 1.0, 0);
  HostApi.fxChannelSetup(slider, "ReleaseFoot", SelectorSliderReleaseFoot, 0, 0.5, 0.0, 1.0, 0);
  HostApi.fxChannelSetup(slider, "Walk", SelectorSliderWalk, 0, 1.0, 0.0, 1.0, 0);
}

void anyobj_rebuild_members(kv_obj master) {
  objlist_release(&ModuleState.AnyObj);
  HostApi.fxGroupFind(ModuleState.GroupName, &ModuleState.Group);
  HostApi.fxObjectSetParent(ModuleState.AnyObjSlider, master, 0);
  objlist_make(&ModuleState.AnyObj, ModuleState.AnyObjCount);
  member_fill(nullptr, nullptr);
}
