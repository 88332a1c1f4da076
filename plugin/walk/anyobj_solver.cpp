#include "anyobj_solver.h"

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "marker_list.h"
#include "stride_clock.h"

namespace {

/* Proxy mode takes more than one proxy null; a single one is still direct. */
bool proxy_mode(void) { return ModuleState.ProxyCount >= 2; }

/* The proxy null of a recorded slot (1 to AnyObjCount - 2), 0 when that slot
   has none or lies past the NullObj list. */
kv_obj recorded_proxy(int32_t slot) { return objlist_get(&ModuleState.NullObj, slot); }

/* One past the last recorded slot worth visiting: AnyObjCount - 1, but no
   further than the NullObj list reaches, since slots beyond it have no proxy. */
int32_t recorded_end(void) {
  int32_t end = ModuleState.AnyObjCount - 1;
  return end < ModuleState.NullObj.length ? end : ModuleState.NullObj.length;
}

void position_cycles(double cycle) {
  if (!proxy_mode()) {
    /* Every slot of AnyObj, the first member twice.  Slots past the list's
       real length hold no object and are not visited. */
    int32_t count = ModuleState.AnyObjCount;
    if (count > ModuleState.AnyObj.length) count = ModuleState.AnyObj.length;
    for (int32_t i = 0; i < count; ++i)
      for (int32_t c = 0; c < SliderChannelCount; ++c)
        HostApi.CycleParam(objlist_get(&ModuleState.AnyObj, i), c, cycle);
    return;
  }
  for (int32_t i = 1; i < recorded_end(); ++i) {
    kv_obj proxy = recorded_proxy(i);
    if (proxy == 0) continue;
    for (int32_t c = 0; c < SliderChannelCount; ++c) HostApi.CycleParam(proxy, c, cycle);
  }
}

void replay_proxies(double walk) {
  for (int32_t i = 1; i < recorded_end(); ++i) {
    kv_obj proxy = recorded_proxy(i);
    if (proxy == 0) continue;
    HostApi.KeyFader(proxy, HostApi.fxFrameCalcGet(), HostApi.fxFrameCalcGet(), SelectorMotion,
                     1 - walk);
  }
  for (int32_t i = 1; i < recorded_end(); ++i) {
    kv_obj proxy = recorded_proxy(i);
    if (proxy == 0) continue;
    if (i >= ModuleState.AnyObj.length) continue; /* past the member list: nothing to drive */
    kv_obj member = objlist_get(&ModuleState.AnyObj, i);
    for (int32_t c = SelectorPosX; c <= SelectorBank; ++c) {
      double value = 0.0;
      HostApi.fxChannelsGet(proxy, c, HostApi.fxFrameCalcGet(), &value, ChannelFlagsFrame);
      value = finite_or(value, 0.0);
      HostApi.fxChannelsBlend(member, c, &value, 1, 0);
    }
  }
}

}  // namespace

int anyobj_walk_solve(const AnyObjWalkInputs *in) {
  double cycle;
  bool built = false;
  if (ModuleState.RigWalkActive == 1) {
    /* The rig solver already ran the clock in this evaluation. */
    cycle = ModuleState.RigCycleValue;
  } else {
    int32_t markers = marker_list_build(in->footsteps);
    if (markers == 0) return 0;
    built = true;
    cycle = stride_clock(in->instance, in->master, in->foot_left, in->foot_right, in->at_frames,
                         markers);
  }

  position_cycles(cycle);

  double slider[SliderChannelCount];
  for (int32_t c = 0; c < SliderChannelCount; ++c) {
    slider[c] = 0.0;
    HostApi.fxChannelsGet(in->slider, c, HostApi.fxFrameCalcGet(), &slider[c], ChannelFlagsFrame);
    slider[c] = finite_or(slider[c], 0.0);
  }

  if (proxy_mode()) replay_proxies(slider[SelectorSliderWalk]);

  if (built) marker_list_release();
  return 1;
}
