/* The calling convention and the handles of the binary interface between the
   Kalvern host and a plug-in module.

   Four kinds of function cross the boundary.  Each is a plain C function
   declared with KV_CALL, and no C++ exception may leave one:

     the module's exports   kalvernAPI, kalvernEntry, kalvernExit   host -> module   kv_entry.h
     the host's lookup      kv_lookup_fn, during kalvernEntry only  module -> host   kv_entry.h
     the host functions     kvfn_<name>                             module -> host   host_functions.def
     the module's callbacks kv_access_fn, kv_control_fn             host -> module   kv_callbacks.h

   (The native builds' file-dialog request, kv_file_dialog.h, is called the
   same way.)  The convention is the same for all four kinds:

   32-bit Windows (i686, Gaitline.dll): cdecl.  The arguments go on the stack
     from right to left, each in 4-byte slots (a double or a 64-bit integer,
     such as the access callback's sub-code, in two, low word first); the
     caller removes them, so the callee returns with a bare ret.  A result is
     in eax, a 64-bit one in edx:eax, a double in st(0).  The exports carry
     their names undecorated (kalvernEntry, not _kalvernEntry@16).
   64-bit Windows (x86_64, Ambler64.dll): the Microsoft x64 convention, the
     only one there.  The first four arguments in rcx, rdx, r8 and r9 (xmm0
     to xmm3 where they are doubles), the rest on the stack above 32 bytes of
     shadow space the caller reserves; a result in rax, a double in xmm0.
   64-bit Linux (ambler.so, gaitline.so): the System V AMD64 convention.
     Integers and pointers in rdi, rsi, rdx, rcx, r8 and r9, doubles in xmm0
     to xmm7, the rest on the stack; a result in rax, a double in xmm0.

   Stack alignment at a function's entry, for every kind alike:

   32-bit: 4 bytes, what the 32-bit Windows ABI promises, and all a callee
     may assume.  The i686 builds compile with -msse2 -mfpmath=sse, which for
     this target turns GCC's -mstackrealign on: a function whose frame needs
     more (a double or an SSE value of its own) realigns it in its prologue,
     as kalvernEntry does.  No -mincoming-stack-boundary is set.  A caller
     that keeps 16 bytes is served the same.
   64-bit, both systems: 16 bytes at the call (rsp + 8 at entry), as both
     ABIs require of every caller. */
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
