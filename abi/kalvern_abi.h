/* The binary interface between the Kalvern host and a plug-in module, whole:
   one header per concern, each included here.

   kv_call.h            the calling convention and the handles
   kv_entry.h           the three exported entry points and the host lookup
   kv_callbacks.h       the access and control callbacks, messages, events
   kv_channels.h        channel selectors and flags
   kv_host_functions.h  the signatures of the host functions the module calls
                        (from the list host_functions.def)

   The file-dialog request of the native builds is kv_file_dialog.h. */
#ifndef KALVERN_ABI_H
#define KALVERN_ABI_H

#include "kv_call.h"
#include "kv_entry.h"
#include "kv_callbacks.h"
#include "kv_channels.h"
#include "kv_host_functions.h"

#endif
