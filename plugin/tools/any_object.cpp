#include "any_object.h"

#include <cstdio>

#include "../data/effect_data.h"
#include "../data/member_list.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "../walk/channels.h"
#include "key_move.h"

namespace {

constexpr const char NoGroupMessage[] = "Sorry, no group found by the name %s";
constexpr const char ProxySuffix[] = "_ProxyNull";
constexpr int ObjectNameSize = 200;

/* Room for the longest group name, so the message always names it in full. */
constexpr int NoGroupMessageSize = sizeof NoGroupMessage + GroupNameSize;
constexpr int ProxyNameSize = ObjectNameSize + sizeof ProxySuffix;

/* The feet of an any-object walk keep only their vertical motion and
   rotations, and their sideways place: every key takes the sideways offset
   of the first, so a foot's own motion, faded in between its markers,
   carries it along its own side of the body.  With the offset set to 0 as
   well, every swing went in onto the body's centre line, and "Generate"
   pressed after "Group" laid every marker on that line. */
void flatten_foot(kv_obj member, void *context) {
  const EffectData *record = static_cast<const EffectData *>(context);
  if (member != record->FootL && member != record->FootR) return;
  int32_t count = 0;
  HostApi.fxMotionNumKeys(member, &count, 0);
  const double zero = 0.0;
  double side = 0.0;
  HostApi.fxKeyChannelsGet(member, 0, SelectorPosX, &side, 0);
  /* Indices 0 to count inclusive; a 64-bit index so a count of INT32_MAX cannot overflow. */
  for (int64_t key = 0; key <= count; ++key) {
    HostApi.fxKeyChannelsSet(member, static_cast<int32_t>(key), SelectorPosZ, &zero, 0);
    HostApi.fxKeyChannelsSet(member, static_cast<int32_t>(key), SelectorPosX, &side, 0);
  }
}

void make_slider() {
  kv_obj slider = HostApi.fxToolCreate("Slider", "AmblerAnyObjectSlider", 0, 0);
  ModuleState.AnyObjSlider = slider;
  HostApi.fxChannelSetup(slider, "StartFoot", 0, 0, 0.5, 0.0, 1.0, 0);
  HostApi.fxChannelSetup(slider, "ReleaseFoot", 1, 0, 0.5, 0.0, 1.0, 0);
  HostApi.fxChannelSetup(slider, "Walk", 2, 0, 1.0, 0.0, 1.0, 0);
}

/* The member's keyed motion moves onto a new proxy null below it. */
void record_member(int32_t slot, kv_obj member) {
  char name[ObjectNameSize] = {};
  HostApi.fxObjectGetName(member, name, ObjectNameSize, 0);
  name[ObjectNameSize - 1] = '\0';
  char proxy_name[ProxyNameSize];
  std::snprintf(proxy_name, sizeof proxy_name, "%s%s", name, ProxySuffix);
  kv_obj proxy = HostApi.fxToolCreate("Null", proxy_name, 0, 0);
  objlist_set(&ModuleState.NullObj, slot, proxy);
  HostApi.fxObjectSetParent(proxy, member, 0);
  key_move_copy(member, proxy);
  ModuleState.ProxyCount += 1;
  if (HostApi.fxObjectIsType(member, "Procedural", 0) != 1) return;
  for (int32_t c = SelectorProceduralFirst; c <= SelectorProceduralLast; ++c) {
    double value = 0.0;
    HostApi.fxChannelsGet(member, c, 0.0, &value, ChannelFlagsSetup);
    HostApi.fxKeyChannelsSet(member, 0, c, &value, 0);
  }
}

}  // namespace

int32_t KV_CALL group_control(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (!record) return 0;
  if (event == KV_EVENT_REFRESH) {
    HostApi.fxConSetString(control, ModuleState.GroupName);
    return 0;
  }
  if (event != KV_EVENT_CHANGE) return 0;
  HostApi.fxConGetString(control, ModuleState.GroupName, GroupNameSize);
  ModuleState.GroupName[GroupNameSize - 1] = '\0';
  HostApi.fxGroupFind(ModuleState.GroupName, &ModuleState.Group);
  if (ModuleState.Group == 0) {
    char text[NoGroupMessageSize];
    std::snprintf(text, sizeof text, NoGroupMessage, ModuleState.GroupName);
    HostApi.fxMessageSend(0, "Error", 0x400, text, 0);
    return 0;
  }
  member_walk(flatten_foot, record);
  return 0;
}

int32_t KV_CALL refresh_pressed(int32_t, kv_obj, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE || ModuleState.Group == 0) return 0;
  member_walk(nullptr, nullptr);
  return 0;
}

int32_t KV_CALL record_walk_pressed(int32_t, kv_obj, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE || ModuleState.Group == 0) return 0;
  int32_t count = ModuleState.AnyObjCount;
  if (ModuleState.NullObj.length == 0) {
    /* A count from a damaged scene must not overflow; the list refuses what is too long. */
    objlist_make(&ModuleState.NullObj, count < ObjListMaxLength ? count + 1 : ObjListMaxLength + 1);
    ModuleState.ProxyCount = 0;
  } else {
    objlist_grow(&ModuleState.NullObj, count);
  }
  if (ModuleState.AnyObjSlider == 0) make_slider();
  /* Slots past the member list's real length hold no object: no proxy for them. */
  int64_t last = static_cast<int64_t>(count) - 2;
  if (last > ModuleState.AnyObj.length - 1) last = ModuleState.AnyObj.length - 1;
  for (int32_t slot = 1; slot <= last; ++slot) {
    kv_obj member = objlist_get(&ModuleState.AnyObj, slot);
    if (member != 0) record_member(slot, member);
  }
  return 0;
}
