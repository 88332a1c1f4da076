/* One function-pointer type per host function the module calls,
   kvfn_<name>, generated from the list in host_functions.def, which also
   names the functions looked up but never called.  docs/host.md says how
   the substitute host serves them. */
#ifndef KV_HOST_FUNCTIONS_H
#define KV_HOST_FUNCTIONS_H

#include "kv_call.h"
#include "kv_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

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
