/* The two callbacks a module hands the host: the access callback, which the
   host calls with messages about an instance, and the control callback of
   the instance's panel controls. */
#ifndef KV_CALLBACKS_H
#define KV_CALLBACKS_H

#include "kv_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Access callback, registered by kalvernEntry with fxModuleRegister: one
   message about one instance.  data is the message's context (for the load
   and save of message 11 the scene context fxFormatGet and fxFormatNew take;
   read by no other message), instance the effect instance's object, type
   and subcode the message.  Messages 10, 11 and 29 go to their handler
   whatever the sub-code, and each does nothing for a sub-code it does not
   handle; 30 sets the effect's appearance for sub-code exactly 256 only;
   any other type does nothing.  0 when nothing failed; 1 when the instance
   has no record (10 / 256, 11 / 2048, 11 / 4096) or its record cannot be
   allocated (11 / 1).  Called on the host's thread, one call at a time;
   it may call any host function but the lookup. */
typedef int32_t(KV_CALL *kv_access_fn)(void *data, kv_obj instance, int32_t type, uint64_t subcode);

/* Control callback, handed to the host with each control the panel makes
   (fxCC_*): the control, the instance whose panel it is, the third argument
   of the control's creating call (read by no callback) and the event:
   KV_EVENT_CHANGE when the user edits the control or presses the button,
   KV_EVENT_REFRESH when it must show the stored value.  A callback that
   needs the instance's record does nothing without one, and none does
   anything for another event.  Always 0.  Called as the access callback is;
   the walk import's button keeps the call waiting on its file dialog until
   the user answers. */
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
