/* The instance's "Gaitline" data block in the host's scene. */
#ifndef AMBLER_PERSISTENCE_H
#define AMBLER_PERSISTENCE_H

#include "kalvern_abi.h"

/* Both return 0, or 1 when the instance has no record. */
int32_t scene_save(void *context, kv_obj instance);
int32_t scene_load(void *context, kv_obj instance);

#endif
