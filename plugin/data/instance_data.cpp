/* Creating and destroying an instance's record, and the module-wide resets
   that come with it. */
#include "instance_data.h"

#include <cstdlib>

#include "../frame/host_api.h"
#include "effect_data.h"
#include "module_state.h"
#include "persistence.h"

namespace {

// Handles the create, destroy, load and save events of an effect instance. Creation allocates the
// record with its walk list, fills in defaults, links three channels to record fields and hands
// the block to the host as type data, where instance_of later finds it; destruction undoes this.
// Both also clear lists in ModuleState, which the instances share.
int32_t instance_create(kv_obj object) {
  // Zero-filling matters: fields not set below, such as the object handles and AutoTiming, start
  // at 0.
  Instance *data = static_cast<Instance *>(std::calloc(1, sizeof(Instance)));
  if (!data) return 1;
  EffectData *r = &data->record;
  r->Direction = 1;
  r->LowMulti = 3.0f;
  r->ParentSteps = 1;

  r->Walks = 1;
  objlist_make(&data->AddWalksGlobal, r->Walks);

  ModuleState.AnyObjCount = 0;
  objlist_release(&ModuleState.AnyObj);
  ModuleState.AnyObjSlider = 0;
  ModuleState.ProxyCount = 0;
  objlist_release(&ModuleState.NullObj);

  ModuleState.Process = 1;
  r->ATFrames = 24;
  ModuleState.ATFramesShown = 24;
  r->CycleStep = 2;
  r->StrideLength = 0.7f;
  r->StepWidth = 1.0f;
  r->Speed = 0.5;
  r->Sfoot = 0.5;
  r->Rfoot = 0.6;

  HostApi.fxChannelSetup(object, "Speed", 0, 0, 0.5, 0.0, 0.0, 0);
  // The host gets the address of a field inside the record, so the block must stay in place while
  // the instance lives.
  HostApi.fxChannelDataLink(object, 0, 2, &r->Speed, 0);
  HostApi.fxChannelSetup(object, "PlaceFoot", 1, 4, 0.5, 0.0, 0.0, 0);
  HostApi.fxChannelDataLink(object, 1, 2, &r->Sfoot, 0);
  HostApi.fxChannelSetup(object, "ReleaseFoot", 2, 4, 0.6, 0.0, 0.0, 0);
  HostApi.fxChannelDataLink(object, 2, 2, &r->Rfoot, 0);
  for (int channel = 3; channel <= 8; ++channel) HostApi.fxChannelOptionsSet(object, channel, 2);

  ModuleState.CycleSteps = 2;
  HostApi.fxObjectSetTypeData(object, data, 0);
  return 0;
}

int32_t instance_destroy(kv_obj object) {
  Instance *data = instance_of(object);
  if (!data) return 0;
  /* The shared lists go with any instance; each list is left empty so a later
     destroy or evaluation finds nothing to release twice. */
  objlist_release(&ModuleState.StepMarkers);
  objlist_release(&ModuleState.AnyObj);
  objlist_release(&ModuleState.NullObj);
  // Must precede the free, since the list's header lives inside the block.
  objlist_release(&data->AddWalksGlobal);
  std::free(data);
  // Later lookups through instance_of then give null, and a repeated destroy returns early.
  HostApi.fxObjectSetTypeData(object, nullptr, 0);
  return 0;
}

}  // namespace

int32_t instance_data_handler(void *data, kv_obj instance, uint64_t subcode) {
  switch (subcode) {
    case KV_SUB_CREATE:
      return instance_create(instance);
    case KV_SUB_DESTROY:
      return instance_destroy(instance);
    case KV_SUB_LOAD:
      return scene_load(data, instance);
    case KV_SUB_SAVE:
      return scene_save(data, instance);
    default:
      return 0;
  }
}
