/*
 * Control callbacks that carry the step options between the panel and stored state. A change event
 * reads the control into storage, and a refresh event writes the stored value back to the control.
 * Some values live in the instance's record, others in ModuleState, which the instances share. Two
 * of the changes also act on the scene, through the Master's keys or the footstep hierarchy.
 */
#include "step_options.h"

#include "../data/bindings.h"
#include "../data/effect_data.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "footstep_parenting.h"

int32_t KV_CALL length_control(int32_t control, kv_obj instance, void *unused, uint64_t event) {
  return bind_float<&EffectData::StrideLength>(control, instance, unused, event);
}

int32_t KV_CALL cycle_steps_control(int32_t control, kv_obj instance, void *, uint64_t event) {
  // The value is module-wide, yet an instance without a record neither reads nor writes it.
  if (!record_of(instance)) return 0;
  if (event == KV_EVENT_CHANGE) HostApi.fxConGetInt(control, &ModuleState.CycleSteps);
  else if (event == KV_EVENT_REFRESH) HostApi.fxConSetInt(control, ModuleState.CycleSteps);
  return 0;
}

/* A new timing invalidates the Master's keys, which were laid out for the old one. */
int32_t KV_CALL auto_timing_control(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (event == KV_EVENT_REFRESH) {
    /* The value last entered in any instance, not this instance's own. */
    HostApi.fxConSetInt(control, ModuleState.ATFramesShown);
    return 0;
  }
  if (event != KV_EVENT_CHANGE || !record) return 0;
  int32_t count = 0;
  HostApi.fxMotionNumKeys(record->Master, &count, 0);
  for (int32_t key = 0; key < count; ++key) HostApi.fxKeyDelete(record->Master, key, 0);
  HostApi.fxConGetInt(control, &record->ATFrames);
  // This second copy is what the refresh branch shows; the record keeps the instance's own value.
  HostApi.fxConGetInt(control, &ModuleState.ATFramesShown);
  return 0;
}

int32_t KV_CALL parent_steps_control(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (!record) return 0;
  if (event == KV_EVENT_REFRESH) {
    HostApi.fxConSetInt(control, record->ParentSteps);
    return 0;
  }
  if (event != KV_EVENT_CHANGE) return 0;
  HostApi.fxConGetInt(control, &record->ParentSteps);
  kv_obj footsteps = record->Footsteps;
  if (footsteps == 0) return 0;
  // Chaining and unchaining both change the current object and the selection, so the current one
  // is remembered here and put back afterwards. The selection is left empty.
  kv_obj current = HostApi.fxObjectCurrent(0);
  // Only the value 1 chains; any other value unchains.
  if (record->ParentSteps == 1) chain_footsteps(footsteps);
  else unchain_footsteps(footsteps);
  HostApi.fxObjectSetCurrent(current, 0);
  HostApi.fxObjectDeselectAll(0);
  return 0;
}
