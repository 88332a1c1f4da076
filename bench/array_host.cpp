/*
 * Generates one trampoline per called host function from the shared function list, all working on
 * one global mode, one vector of answers and one table of host addresses. The lookup filter stores
 * the host's address and returns the trampoline in its place, so it has to be in force before the
 * plug-in resolves its functions. Recording appends an answer per call in call order; serving
 * walks a cursor through them and aborts when the function called is not the one recorded at that
 * place.
 */
#include "array_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "kalvern_abi.h"

namespace array_host {
namespace {

// Every host function the plug-in can call, by its place in the table.
enum Called : int {
// Only KV_CALLED expands to something, so functions that are merely looked up take no number and
// the called ones count up from 0 without gaps.
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) called_##name,
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
  kCalledCount
};

constexpr const char *kCalledNames[] = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) #name,
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};

// One answer of the host: which function, its return value's bytes and the
// doubles it wrote through its output pointer.
struct Answer {
  int32_t fn;
  int32_t count;
  unsigned char ret[8];
  double values[3];
};

Mode g_mode = Mode::Pass;
// Grows only while recording, when the cursor is null; a push_back during serving could move the
// storage under g_next and g_end.
std::vector<Answer> g_answers;
/* While serving: the next answer and the end of the recording. */
const Answer *g_next = nullptr;
const Answer *g_end = nullptr;
void *g_host[kCalledCount]; /* the host's own functions, as it served them */

[[noreturn]] __attribute__((noinline, cold)) void diverged(int fn) {
  const char *expected = g_next != g_end ? kCalledNames[g_next->fn] : "the end";
  std::fprintf(stderr,
               "array host: call %zu of %zu is %s, the recording has %s there: the plug-in's calls "
               "differ from the recorded evaluation\n",
               served() + 1, g_answers.size(), kCalledNames[fn], expected);
  std::abort();
}

[[noreturn]] void unrecordable(int fn) {
  std::fprintf(stderr, "array host: %s writes through a pointer the recording does not keep\n",
               kCalledNames[fn]);
  std::abort();
}

// fxChannelsGet writes three doubles for the grouped selectors, one otherwise,
// and nothing when it fails.
int32_t channels_written(int32_t selector, int32_t ok) {
  // A count of 0 makes serving leave the caller's buffer untouched, as the failed call did.
  if (!ok) return 0;
  return selector == KV_SEL_POSITION || selector == KV_SEL_ROTATION || selector == KV_SEL_WORLD_POSITION
             ? 3
             : 1;
}

// True for double *, false for const double *. A function pointer counts as well, since a function
// type is never const.
template <typename T>
constexpr bool writes_through = std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>;

template <int I, typename F>
struct Trampoline;
// Splits the function pointer type into result and arguments, so that call has exactly the
// signature and calling convention the plug-in expects.
template <int I, typename R, typename... A>
struct Trampoline<I, R(KV_CALL *)(A...)> {
  using Fn = R(KV_CALL *)(A...);
  // The result is kept as raw bytes in Answer::ret, which holds 8.
  static_assert(std::is_void_v<R> || (std::is_trivially_copyable_v<R> && sizeof(R) <= 8));
  static constexpr bool kOutputs = I == called_fxChannelsGet;
  static constexpr bool kUnrecordable = !kOutputs && (writes_through<A> || ...);

  // Serving is all a call costs here; the host's ways are kept apart so
  // that serving needs no frame of its own.
  static R KV_CALL call(A... a) {
    if (g_mode != Mode::Serve) return host_call(a...);
    const Answer *answer = g_next;
    // The end is tested first, because g_end points past the last answer and must not be read.
    // Only the function is compared, not its arguments.
    if (answer == g_end || answer->fn != I) diverged(I);
    g_next = answer + 1;
    if constexpr (kOutputs) serve_channels(*answer, a...);
    if constexpr (!std::is_void_v<R>) {
      R r;
      std::memcpy(&r, answer->ret, sizeof r);
      return r;
    }
  }

  __attribute__((noinline)) static R host_call(A... a) {
    Fn host = reinterpret_cast<Fn>(g_host[I]);
    if (g_mode == Mode::Pass) return host(a...);
    // Stops before the host is called; in Pass mode the same function goes through normally.
    if constexpr (kUnrecordable) unrecordable(I);
    Answer answer{};
    answer.fn = I;
    if constexpr (std::is_void_v<R>) {
      host(a...);
      g_answers.push_back(answer);
    } else {
      R r = host(a...);
      std::memcpy(answer.ret, &r, sizeof r);
      if constexpr (kOutputs) record_channels(answer, r, a...);
      g_answers.push_back(answer);
      return r;
    }
  }

  static void record_channels(Answer &answer, int32_t ok, kv_obj, int32_t selector, double, double *values,
                              uint32_t) {
    // With a non-null buffer, a successful read of selector 35 keeps three values and one of
    // selector 0 keeps one.
    answer.count = values ? channels_written(selector, ok) : 0;
    for (int32_t i = 0; i < answer.count; ++i) answer.values[i] = values[i];
  }
  static void serve_channels(const Answer &answer, kv_obj, int32_t, double, double *values, uint32_t) {
    if (answer.count == 0) return;
    values[0] = answer.values[0];
    if (answer.count == 3) {
      values[1] = answer.values[1];
      values[2] = answer.values[2];
    }
  }
};

// The string_view keys refer to string literals, which last as long as the program.
const std::unordered_map<std::string_view, std::pair<int, void *>> &trampolines() {
  static const std::unordered_map<std::string_view, std::pair<int, void *>> table = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) \
  {#name, {called_##name, reinterpret_cast<void *>(&Trampoline<called_##name, kvfn_##name>::call)}},
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
  };
  return table;
}

}  // namespace

void *filter(const std::string &name, int32_t, void *served) {
  auto it = trampolines().find(name);
  // A null from the host stays null, so the plug-in still sees a failed lookup; names without a
  // trampoline keep the host's address.
  if (!served || it == trampolines().end()) return served;
  g_host[it->second.first] = served;
  return it->second.second;
}

void pass() { g_mode = Mode::Pass; }

void record() {
  g_answers.clear();
  // Clearing the answers invalidates the old cursor; with it null, served() reports 0.
  g_next = g_end = nullptr;
  g_mode = Mode::Record;
}

void serve() {
  g_next = g_answers.data();
  g_end = g_next + g_answers.size();
  g_mode = Mode::Serve;
}

void rewind() {
  // Catches an evaluation that stopped early, which the check in each trampoline cannot see
  // because no further call arrives.
  if (g_next != g_end) {
    std::fprintf(stderr, "array host: the plug-in made %zu calls, the recording has %zu\n", served(),
                 g_answers.size());
    std::abort();
  }
  g_next = g_answers.data();
}

size_t recorded() { return g_answers.size(); }
size_t served() { return g_next ? static_cast<size_t>(g_next - g_answers.data()) : 0; }

}  // namespace array_host
