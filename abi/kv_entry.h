/* The module's three entry points and the host's lookup function.

   The host loads the library, calls kalvernAPI, then kalvernEntry with its
   lookup function; the module finds every host function it calls through
   that lookup during kalvernEntry.  kalvernExit is called once before the
   library is unloaded. */
#ifndef KV_ENTRY_H
#define KV_ENTRY_H

#include "kv_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version answered by kalvernAPI. */
#define KV_INTERFACE_VERSION 0x103000

/* Looks up a host function by name within one group (its bit); null when
   the host has no function of that name in that group. */
typedef void *(KV_CALL *kv_lookup_fn)(const char *name, int32_t group);

/* kalvernAPI: the interface version the module was built for. */
typedef int32_t(KV_CALL *kv_api_fn)(void);

/* kalvernEntry: the module writes its name into name (256 characters),
   resolves its host functions through lookup and registers itself; nonzero
   when it is ready to be used. */
typedef int32_t(KV_CALL *kv_entry_fn)(char *name, kv_lookup_fn lookup, int32_t version, int32_t kind);

/* kalvernExit: releases what the module holds; no host call follows. */
typedef void(KV_CALL *kv_exit_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
