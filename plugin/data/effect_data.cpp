/* Finding an instance's record: the host holds it as the instance's type data. */
#include "effect_data.h"

#include "../frame/host_api.h"

Instance *instance_of(kv_obj instance) {
  return static_cast<Instance *>(HostApi.fxObjectGetTypeData(instance, 0));
}

EffectData *record_of(kv_obj instance) {
  Instance *data = instance_of(instance);
  return data ? &data->record : nullptr;
}

ObjList *walks_of(EffectData *record) { return &reinterpret_cast<Instance *>(record)->AddWalksGlobal; }
