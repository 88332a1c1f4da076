/* The any-object group: "Group" finds it by name and collects its members,
   "Refresh" collects them again, "Record Walk" moves their motion onto proxy
   nulls and makes the any-object slider. */
#ifndef AMBLER_ANY_OBJECT_H
#define AMBLER_ANY_OBJECT_H

#include "kalvern_abi.h"

int32_t KV_CALL group_control(int32_t control, kv_obj instance, void *unused, uint64_t event);
int32_t KV_CALL refresh_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);
int32_t KV_CALL record_walk_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);

#endif
