/* How a called host function is served: its implementation behind a
   wrapper that logs the call when the call log is on and never lets an
   exception out.  A wrapper is made where its implementation is defined
   (KV_SERVE_HERE), so the implementation can be inlined into it: the few
   functions an evaluation calls hundreds of times are served that way;
   lookup.cpp makes the others. */
#ifndef KVHOST_SERVED_H
#define KVHOST_SERVED_H

#include <cstdio>
#include <string>
#include <type_traits>

#include "host_state.h"

namespace kvh::served {

/* ---- argument text ---- */
inline void put(std::string &out, int32_t v) { out += std::to_string(v); }
inline void put(std::string &out, uint32_t v) { out += std::to_string(v); }
inline void put(std::string &out, int64_t v) { out += std::to_string(v); }
inline void put(std::string &out, uint64_t v) { out += std::to_string(v); }
inline void put(std::string &out, uint8_t v) { out += std::to_string(static_cast<unsigned>(v)); }
inline void put(std::string &out, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}
inline void put(std::string &out, float v) { put(out, static_cast<double>(v)); }
inline void put(std::string &out, const char *v) {
  if (!v) {
    out += "null";
    return;
  }
  out += '"';
  out += v;
  out += '"';
}
template <typename T>
void put(std::string &out, T *v) {
  out += v ? "ptr" : "null";
}
template <typename T>
void put(std::string &out, const T *v) {
  out += v ? "ptr" : "null";
}
inline void put(std::string &out, const char *const *v) { out += v ? "ptr" : "null"; }

template <typename... A>
std::string args_text(A... a) {
  std::string out;
  bool first = true;
  ((out += first ? "" : ", ", put(out, a), first = false), ...);
  return out;
}

template <typename R>
R zero_of() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else {
    return R{};
  }
}

/* Kept out of line: the call log is off in an evaluation that counts. */
template <typename... A>
[[gnu::noinline, gnu::cold]] void log_call(Host::State *s, const char *name, A... a) {
  s->calls.push_back({name, args_text(a...)});
}

/* A function's quick path: the answer to its most frequent case, given at
   once, or false (having changed nothing) to make the full call.  It never
   logs, allocates or throws; it is taken only while the call log is off.
   Most functions have none. */
template <auto Impl>
struct Quick {
  static constexpr bool exists = false;
};
/* A quick path may instead name one of three routes: answered; the full
   call; or its second path (Quick::second), an out-of-line call for a case
   that takes work, such as a spline read, but no log or exception barrier:
   it too never logs, allocates or throws.  Either call is the wrapper's
   last act, so neither costs the quick path a stack frame. */
enum class Route { answered, full, second };

/* Wraps one implementation: log, then call, never letting an exception out. */
template <auto Impl, const char *Name, typename F>
struct Wrap;
template <auto Impl, const char *Name, typename R, typename... A>
struct Wrap<Impl, Name, R(KV_CALL *)(A...)> {
  static R KV_CALL call(A... a) {
    if constexpr (Quick<Impl>::exists) {
      /* The quick path needs no saved registers or stack frame: the full
         call, out of line, keeps them to itself. */
      Host::State *s = quick_view.state;
      R r;
      if constexpr (requires { Quick<Impl>::answer(a..., r); }) {
        /* a quick path that finds the state itself: only once it has found
           the object, in the quick view (which holds none while there is no
           state to answer from) */
        const Route route = Quick<Impl>::answer(a..., r);
        if (route == Route::answered) [[likely]]
          return r;
        if (route == Route::second) return Quick<Impl>::second(a...);
        return full(a...);
      } else if constexpr (std::is_same_v<decltype(Quick<Impl>::answer(*s, a..., r)), Route>) {
        if (!s) return full(a...);
        const Route route = Quick<Impl>::answer(*s, a..., r);
        if (route == Route::answered) [[likely]]
          return r;
        if (route == Route::second) return Quick<Impl>::second(a...);
        return full(a...);
      } else {
        if (s && Quick<Impl>::answer(*s, a..., r)) [[likely]]
          return r;
        return full(a...);
      }
    } else {
      return body(a...);
    }
  }
  [[gnu::noinline]] static R full(A... a) { return body(a...); }
  static R body(A... a) {
    try {
      Host::State *s = active_state();
      if (!s) return zero_of<R>();
      if (s->call_log) [[unlikely]]
        log_call(s, Name, a...);
      return Impl(a...);
    } catch (...) {
      return zero_of<R>();
    }
  }
};

/* The functions with a quick path, each defined next to its implementation. */
#define KV_QUICK(name, ret, ...)                          \
  template <>                                             \
  struct Quick<&fx::name> {                               \
    static constexpr bool exists = true;                  \
    static bool answer(Host::State &s, __VA_ARGS__, ret &r); \
  };
template <>
struct Quick<&fx::fxChannelsGet> {
  static constexpr bool exists = true;
  static Route answer(kv_obj object, int32_t selector, double frame, double *values, uint32_t, int32_t &r);
  [[gnu::noinline]] static int32_t second(kv_obj object, int32_t selector, double frame, double *values,
                                          uint32_t flags);
};
KV_QUICK(fxObjectNext, kv_obj, kv_obj, int32_t)
KV_QUICK(fxObjectChild, kv_obj, kv_obj, int32_t)
KV_QUICK(fxObjectParent, kv_obj, kv_obj, int32_t)
KV_QUICK(fxChannelsBlend, int32_t, kv_obj, int32_t, const double *, int32_t, int32_t)
#undef KV_QUICK
template <>
struct Quick<&fx::CycleParam> {
  static constexpr bool exists = true;
  static Route answer(Host::State &s, kv_obj object, int32_t selector, double value, int32_t &r);
  [[gnu::noinline]] static int32_t second(kv_obj object, int32_t selector, double value);
};
template <>
struct Quick<&fx::fxFrameCalcGet> {
  static constexpr bool exists = true;
  static bool answer(Host::State &s, double &r);
};

/* Names of the called functions as objects with linkage, for the wrappers. */
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) inline constexpr char name_##name[] = #name;
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED

}  // namespace kvh::served

/* The wrapper of a called function, made in this file (at namespace scope). */
#define KV_SERVE_HERE(name) template struct kvh::served::Wrap<&kvh::fx::name, kvh::served::name_##name, kvfn_##name>;
/* The functions served by wrappers made next to their implementations. */
#define KV_SERVED_NEXT_TO_THEIR_CODE(X) \
  X(fxChannelsGet) X(fxChannelsSet) X(fxChannelsBlend) X(fxFrameCalcGet) X(fxFrameGet) X(CycleParam) \
  X(KeyFader) X(MoveTo) X(Align) X(fxObjectNext) X(fxObjectChild) X(fxObjectParent) X(fxObjectGetTypeData)

#endif
