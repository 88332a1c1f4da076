#include "frame_handler.h"

#include "../data/effect_data.h"

int32_t frame_handler(void *, kv_obj instance, uint64_t subcode) {
  if (subcode != KV_SUB_EVALUATE) return 0;
  return record_of(instance) ? 0 : 1;
}
