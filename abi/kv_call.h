/* The calling convention and the handles of the binary interface between the
   Kalvern host and a plug-in module.

   Every function that crosses the boundary, in either direction, is a C
   function declared with KV_CALL, so a 32-bit host and plug-in agree on who
   cleans the stack.  No C++ exception may cross the boundary. */
#ifndef KV_CALL_H
#define KV_CALL_H

#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
/* The reserved spelling: <windows.h> defines the macro cdecl as nothing. */
#define KV_CALL __attribute__((__cdecl__))
#else
#define KV_CALL
#endif

/* Marks the module's entry points as exports of its library. */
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

#ifdef __cplusplus
}
#endif

#endif
