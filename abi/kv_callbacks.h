/* The two callbacks a module hands the host: the access callback, which the
   host calls with messages about an instance, and the control callback of
   the instance's panel controls. */
#ifndef KV_CALLBACKS_H
#define KV_CALLBACKS_H

#include "kv_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Access callback: message data, instance object, message type, sub-code.
   Answers the message; what the answer means depends on the message. */
typedef int32_t(KV_CALL *kv_access_fn)(void *data, kv_obj instance, int32_t type, uint64_t subcode);

/* Control callback: control, instance object, an unread argument, event
   (KV_EVENT_CHANGE or KV_EVENT_REFRESH). */
typedef int32_t(KV_CALL *kv_control_fn)(int32_t control, kv_obj instance, void *unused, uint64_t event);

/* Messages of the access callback and their sub-codes. */
#define KV_MSG_EVALUATE 10
#define KV_MSG_INSTANCE 11
#define KV_MSG_PANEL 29
#define KV_MSG_APPEARANCE 30
#define KV_SUB_EVALUATE 256
#define KV_SUB_CREATE 1
#define KV_SUB_DESTROY 4
#define KV_SUB_LOAD 2048
#define KV_SUB_SAVE 4096
#define KV_SUB_PANEL_BUILD 1

/* Control events. */
#define KV_EVENT_CHANGE 0
#define KV_EVENT_REFRESH 1

#ifdef __cplusplus
}
#endif

#endif
