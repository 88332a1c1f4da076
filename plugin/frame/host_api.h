/* HostApi: the table of host functions, one entry per name, filled once by
   the resolver at entry.  Every part of the module calls the host through it
   under the host function's own name, e.g. HostApi.fxChannelsGet(...). */
#ifndef AMBLER_HOST_API_H
#define AMBLER_HOST_API_H

#include "kalvern_abi.h"

struct HostApiTable {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) void *name;
#define KV_CALLED(bit, name, ret, args) kvfn_##name name;
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};

extern HostApiTable HostApi;

#endif
