#include "panel.h"

int32_t panel_handler(void *, kv_obj, uint64_t) { return 0; }
