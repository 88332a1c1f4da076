/* Value callbacks: each copies one EffectData field from its control on the
   change event and shows it in the control on the refresh event.  The
   panel's tables and the tools' own callbacks share them.  The Copy tag gives
   a control of the second block a callback of its own that behaves exactly
   like the first block's. */
#ifndef AMBLER_BINDINGS_H
#define AMBLER_BINDINGS_H

#include "../frame/host_api.h"
#include "effect_data.h"

template <kv_obj EffectData::*Field, int Copy = 0>
int32_t KV_CALL bind_object(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (!record) return 0;
  if (event == KV_EVENT_CHANGE) HostApi.fxConGetObj(control, &(record->*Field));
  else if (event == KV_EVENT_REFRESH) HostApi.fxConSetObj(control, record->*Field);
  return 0;
}

template <int32_t EffectData::*Field>
int32_t KV_CALL bind_int(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (!record) return 0;
  if (event == KV_EVENT_CHANGE) HostApi.fxConGetInt(control, &(record->*Field));
  else if (event == KV_EVENT_REFRESH) HostApi.fxConSetInt(control, record->*Field);
  return 0;
}

template <float EffectData::*Field>
int32_t KV_CALL bind_float(int32_t control, kv_obj instance, void *, uint64_t event) {
  EffectData *record = record_of(instance);
  if (!record) return 0;
  if (event == KV_EVENT_CHANGE) HostApi.fxConGetFloat(control, &(record->*Field));
  else if (event == KV_EVENT_REFRESH) HostApi.fxConSetFloat(control, record->*Field);
  return 0;
}

#endif
