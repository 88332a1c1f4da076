/* "Add Walk": imports a recorded walk cycle from a scene text file. */
#ifndef AMBLER_WALK_IMPORT_H
#define AMBLER_WALK_IMPORT_H

#include "../frame/kalvern_abi.h"

int32_t KV_CALL add_walk_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);

#endif
