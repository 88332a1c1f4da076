/* "Generate": a fresh chain of "FootStep" markers below the instance's
   Footsteps object, one stride apart, alternating between the feet. */
#ifndef AMBLER_FOOTSTEPS_H
#define AMBLER_FOOTSTEPS_H

#include "kalvern_abi.h"

/* Ambler block: objects, step amount, width and stride factor from the record. */
int32_t KV_CALL generate_rig_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);

/* AmblerAnyObject block: objects, step amount and width from the block's controls,
   stride factor 0.9. */
int32_t KV_CALL generate_any_object_pressed(int32_t control, kv_obj instance, void *unused,
                                            uint64_t event);

#endif
