#include "walk_import.h"

int32_t KV_CALL add_walk_pressed(int32_t, kv_obj, void *, uint64_t) { return 0; }
