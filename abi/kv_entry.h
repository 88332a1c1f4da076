/* The module's three entry points and the host's lookup function.

   The host loads the library, calls kalvernAPI, then kalvernEntry with its
   lookup function; the module finds every host function it calls through
   that lookup during kalvernEntry, and from then on the host reaches it only
   through the access callback it registered (kv_callbacks.h).  kalvernExit
   is called once before the library is unloaded.  kv_call.h gives the
   calling convention of all of them. */
#ifndef KV_ENTRY_H
#define KV_ENTRY_H

#include "kv_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version answered by kalvernAPI. */
#define KV_INTERFACE_VERSION 0x103000

/* Looks up a host function by name (NUL-terminated) within one group, named
   by its bit; the function's address, or null when the host has none of
   that name in that group.  The module asks for each name of
   host_functions.def once (the 32-bit flavour skips the names marked 0
   there), with the bit of the name's own group, in the list's order, and
   stops at the first null.  It calls the lookup from kalvernEntry only and
   keeps the addresses for the library's lifetime. */
typedef void *(KV_CALL *kv_lookup_fn)(const char *name, int32_t group);

/* kalvernAPI: the interface version the module was built for,
   KV_INTERFACE_VERSION, whatever the host.  Touches nothing. */
typedef int32_t(KV_CALL *kv_api_fn)(void);

/* kalvernEntry: checks the host, names the module, resolves its host
   functions and registers it.  0 when the module is registered; otherwise
   nothing is registered and the module must not be used:
     5  the kind is refused: its low four bits are not 2 (tested first);
     1  the host's version is refused: bits 20 to 23 of version are 0; name
        is left as the host gave it;
     4  a host function was not found: the lookup answered null for a name,
        reported once by fxMessageSend (title "Ambler", flags 0x500, "NAME
        could not be found!") when fxMessageSend itself was found.
   name is the host's buffer of at least 255 characters: past the two tests
   the module writes exactly 255 into it, its name "Ambler" and NULs to the
   end, and nothing beyond.  lookup is kept for the library's lifetime.  On
   success the module has called fxModuleDescription, fxModuleAccess for the
   messages 11, 29 and 10 in that order, then fxModuleRegister with its
   access callback. */
typedef int32_t(KV_CALL *kv_entry_fn)(char *name, kv_lookup_fn lookup, int32_t version, int32_t kind);

/* kalvernExit: does nothing.  The module holds nothing of its own past its
   instances: each instance's record, and the module-wide lists, are released
   by the destroy message (11 / 4), which the host is to send to every
   instance before it unloads the library.  No call into the module follows. */
typedef void(KV_CALL *kv_exit_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
