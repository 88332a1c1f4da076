/* Message 29: the two control blocks "Ambler" and "AmblerAnyObject". */
#ifndef AMBLER_PANEL_H
#define AMBLER_PANEL_H

#include "kalvern_abi.h"

int32_t panel_handler(void *data, kv_obj instance, uint64_t subcode);

#endif
