#include "footsteps.h"

#include "../data/effect_data.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "../walk/channels.h"

namespace {

/* Stride factor of the any-object block's markers. */
constexpr double AnyObjectStrideFactor = 0.9;

struct MarkerChain {
  kv_obj previous; /* parent of the next marker */
  double stride;   /* forward (Z) offset of every marker from its parent */
};

/* One marker: a null below the previous one, keyed once at frame 0 with its
   forward and sideways offsets, each written as the setup value and into the key. */
void emit_marker(MarkerChain *chain, double sideways) {
  kv_obj marker = HostApi.fxToolCreate("Null", "FootStep", 0, 0);
  HostApi.fxObjectSetParent(marker, chain->previous, 0);
  int32_t key = 0;
  HostApi.fxKeyCreate(marker, 0.0, &key, 0);
  HostApi.fxChannelsSet(marker, SelectorPosZ, &chain->stride, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(marker, key, SelectorPosZ, &chain->stride, 0);
  HostApi.fxChannelsSet(marker, SelectorPosX, &sideways, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(marker, key, SelectorPosX, &sideways, 0);
  chain->previous = marker;
}

double channel_now(kv_obj object, int32_t channel, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(object, channel, frame, &value, ChannelFlagsSetup);
  return value;
}

/* The first marker takes `first`, then step_amount + 1 markers alternate
   between `leading` and `trailing`, starting with `leading`. */
void emit_chain(kv_obj footsteps, double stride, double first, double leading, double trailing,
                int32_t step_amount) {
  MarkerChain chain = {footsteps, stride};
  emit_marker(&chain, first);
  bool lead = true;
  /* 64-bit counter: a step amount of INT32_MAX must not overflow the loop. */
  for (int64_t i = 0; i <= step_amount; ++i) {
    emit_marker(&chain, lead ? leading : trailing);
    lead = !lead;
  }
}

}  // namespace

int32_t KV_CALL generate_rig_pressed(int32_t, kv_obj instance, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE) return 0;
  EffectData *record = record_of(instance);
  if (!record) return 0;
  double frame = HostApi.fxFrameCalcGet();
  double left = channel_now(record->FootL, SelectorPosX, frame);
  double right = channel_now(record->FootR, SelectorPosX, frame);
  double height = channel_now(record->COG, SelectorPosY, frame);
  double stride = height * static_cast<double>(record->StrideLength);
  if (record->Direction == 1) stride = -stride;
  /* The Master faces its travel (-Z at heading 0, its left at +X): walking
     "Positive Z" it is turned round, and so is its stance, or the feet
     cross over at every step. */
  double width = static_cast<double>(record->StepWidth);
  if (record->Direction != 1) width = -width;
  left *= width;
  right *= width;
  emit_chain(record->Footsteps, stride, right / 2.0, left, right, record->StepAmount);
  return 0;
}

int32_t KV_CALL generate_any_object_pressed(int32_t, kv_obj instance, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE) return 0;
  EffectData *record = record_of(instance);
  if (!record) return 0;
  kv_obj cog = 0, start_foot = 0, second_foot = 0;
  int32_t step_amount = 0;
  float step_width = 0.0f;
  HostApi.fxConGetObj(ModuleState.Controls[RoleCOG], &cog);
  HostApi.fxConGetObj(ModuleState.Controls[RoleFootL], &start_foot);
  HostApi.fxConGetObj(ModuleState.Controls[RoleFootR], &second_foot);
  HostApi.fxConGetInt(ModuleState.Controls[RoleStepAmount], &step_amount);
  HostApi.fxConGetFloat(ModuleState.Controls[RoleStepWidth], &step_width);

  double frame = HostApi.fxFrameCalcGet();
  double start = channel_now(start_foot, SelectorPosX, frame);
  double second = channel_now(second_foot, SelectorPosX, frame);
  double height = channel_now(cog, SelectorPosY, frame);
  double stride = height * AnyObjectStrideFactor;
  if (record->Direction == 1) stride = -stride;
  start *= static_cast<double>(step_width);
  second *= static_cast<double>(step_width);
  /* Each marker's offset is taken from the one before it, the other foot's
     spot: the step across is the distance between the two feet, so the
     markers keep the group's own stance with Footsteps where the start foot
     starts.  The feet's own offsets from the Master, taken as steps, laid
     the markers half as wide, off to one side, and the feet swung in onto
     them at every step.  The Master faces its travel (-Z at heading 0, its
     left at +X): walking "Positive Z" it is turned round, and so is its
     stance. */
  double across = second - start;
  if (record->Direction != 1) across = -across;
  emit_chain(record->Footsteps, stride, across, -across, across, step_amount);
  return 0;
}
