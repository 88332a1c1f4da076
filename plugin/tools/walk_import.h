/* "Add Walk": imports a recorded walk cycle from a scene text file onto
   seventeen hidden proxy nulls below the rig's parts. */
#ifndef AMBLER_WALK_IMPORT_H
#define AMBLER_WALK_IMPORT_H

#include <stddef.h>

#include "kalvern_abi.h"

/* The button's control callback; only the change event (a press) acts.
   Returns 0 in every case. */
int32_t KV_CALL add_walk_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);

/* Capacity of a walk name, terminator included: at most 15 characters. */
constexpr size_t WalkNameSize = 16;

/* The walk's name from the chosen path: the file name after the last folder
   separator among the path's first 250 characters, less its last four
   characters (".txt"), at most 15 characters; empty when nothing remains. */
void walk_name_of(const char *path, char *name);

#endif
