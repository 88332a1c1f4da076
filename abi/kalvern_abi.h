/* The binary interface between the Kalvern host and a plug-in module.

   Everything that crosses the boundary is declared here: the three exported
   entry points, the host lookup function, the access and control callbacks
   and the signatures of the host functions the module calls.  Every one of
   them uses the C calling convention KV_CALL, so a 32-bit host and plug-in
   agree on who cleans the stack.  No C++ exception may cross the boundary. */
#ifndef KALVERN_ABI_H
#define KALVERN_ABI_H

#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
/* The reserved spelling: <windows.h> defines the macro cdecl as nothing. */
#define KV_CALL __attribute__((__cdecl__))
#else
#define KV_CALL
#endif

#if defined(_WIN32)
#define KV_EXPORT __declspec(dllexport)
#else
#define KV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Object, group, control and block handles: positive 32-bit integers, 0 = none. */
typedef int32_t kv_obj;

/* Interface version answered by kalvernAPI. */
#define KV_INTERFACE_VERSION 0x103000

/* Looks up a host function by name within one group (its bit); null when absent. */
typedef void *(KV_CALL *kv_lookup_fn)(const char *name, int32_t group);

/* Access callback: message data, instance object, message type, sub-code. */
typedef int32_t(KV_CALL *kv_access_fn)(void *data, kv_obj instance, int32_t type, uint64_t subcode);

/* Control callback: control, instance object, an unread argument, event (0 change, 1 refresh). */
typedef int32_t(KV_CALL *kv_control_fn)(int32_t control, kv_obj instance, void *unused, uint64_t event);

/* Exported by the plug-in under these undecorated names. */
typedef int32_t(KV_CALL *kv_api_fn)(void);
typedef int32_t(KV_CALL *kv_entry_fn)(char *name, kv_lookup_fn lookup, int32_t version, int32_t kind);
typedef void(KV_CALL *kv_exit_fn)(void);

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

/* Flag of channel calls that change or read the setup pose rather than the
   evaluation under way. */
#define KV_SETUP_FLAG 0x80000000u

/* One function-pointer type per called host function: kvfn_<name>. */
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) typedef ret(KV_CALL *kvfn_##name) args;
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED

#ifdef __cplusplus
}
#endif

#endif
