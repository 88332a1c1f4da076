#include "persistence.h"

#include "effect_data.h"

int32_t scene_save(void *, kv_obj instance) { return record_of(instance) ? 0 : 1; }
int32_t scene_load(void *, kv_obj instance) { return record_of(instance) ? 0 : 1; }
