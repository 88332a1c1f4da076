/* Message 11: instance data (create, destroy, load, save). */
#ifndef AMBLER_INSTANCE_DATA_H
#define AMBLER_INSTANCE_DATA_H

#include "kalvern_abi.h"

int32_t instance_data_handler(void *data, kv_obj instance, uint64_t subcode);

#endif
