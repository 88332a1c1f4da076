/* Message 10: per-frame evaluation of an effect instance. */
#ifndef AMBLER_FRAME_HANDLER_H
#define AMBLER_FRAME_HANDLER_H

#include "kalvern_abi.h"

/* 0 normally; 1 when the instance has no record. */
int32_t frame_handler(void *data, kv_obj instance, uint64_t subcode);

#endif
