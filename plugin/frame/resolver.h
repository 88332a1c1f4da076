/* The host function resolver: fills HostApi by name, group by group. */
#ifndef AMBLER_RESOLVER_H
#define AMBLER_RESOLVER_H

#include "kalvern_abi.h"

/* Module-wide words of the resolver. */
extern uint32_t RequestedGroups;
extern uint32_t ResolvedGroups;
extern uint32_t CurrentGroup;
extern kv_lookup_fn HostLookup;
extern char ModuleNameBuffer[256];

/* 1 when every requested group is resolved; 0 on the first name the host
   cannot supply, after one message naming it (when fxMessageSend is known). */
int resolve_host_functions(uint32_t requested);

#endif
