/* The lookup function: every name of the host function table with its group
   bit.  Called names reach their implementation through a wrapper that logs
   the call and stops exceptions; every other name has its own stub that
   records an unexpected call and answers 0. */
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "host_state.h"
#include "served.h"

// Answers requests for a function by name and group bit, and keeps a record of what was asked for
// and called. host_functions.def is expanded several times with different macros, which gives the
// name list, the stubs, the type checks and the address table. A request enters at lookup_fn,
// passes to the active host's lookup and is answered from served_table unless the name is omitted
// or the filter decides otherwise. Requests, calls and unexpected calls collect in the host's
// state, where the accessors at the end read and clear them.
#define KV_SERVED_ELSEWHERE(name) \
  extern template struct kvh::served::Wrap<&kvh::fx::name, kvh::served::name_##name, kvfn_##name>;
// The wrappers of these names are not instantiated here, so another translation unit has to
// instantiate them explicitly or the link fails.
KV_SERVED_NEXT_TO_THEIR_CODE(KV_SERVED_ELSEWHERE)
#undef KV_SERVED_ELSEWHERE

namespace kvh {
namespace {

/* ---- the table ---- */
struct NameEntry {
  const char *name;
  int32_t group;
  bool called;
};

constexpr NameEntry kNames[] = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) {#name, bit, false},
#define KV_CALLED(bit, name, ret, args) {#name, bit, true},
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];
static_assert(kNameCount == 708, "the host serves every name of the table");

// A name's position here is its stub's template argument, so the order has to stay that of the
// KV_NAMED lines.
constexpr const char *kUncalled[] = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) #name,
#define KV_CALLED(bit, name, ret, args)
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};
constexpr int kUncalledCount = sizeof kUncalled / sizeof kUncalled[0];
static_assert(kUncalledCount == 615, "615 names are looked up but never called");

template <int I>
intptr_t KV_CALL stub() {
  record_unexpected(kUncalled[I]);
  return 0;
}

template <int... I>
constexpr std::array<void *, sizeof...(I)> make_stubs(std::integer_sequence<int, I...>) {
  return {reinterpret_cast<void *>(&stub<I>)...};
}


/* Each implementation has exactly its ABI type. */
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
// Addresses enter the table as void *, where a wrong signature no longer shows, so a mismatch
// stops the build here.
#define KV_CALLED(bit, name, ret, args) \
  static_assert(std::is_same_v<decltype(&fx::name), kvfn_##name>, #name " has its ABI type");
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED

struct Served {
  int32_t group;
  void *address;
};

// Built on the first call and then shared. The string_view keys point at string literals, so they
// stay valid for the whole run.
const std::unordered_map<std::string_view, Served> &served_table() {
  static const std::unordered_map<std::string_view, Served> table = [] {
    std::unordered_map<std::string_view, Served> t;
    static const auto stubs = make_stubs(std::make_integer_sequence<int, kUncalledCount>{});
    int uncalled = 0;
#define KV_GROUP(bit, count)
// The counter moves on for uncalled names only, in the same order as kUncalled, so stubs[n]
// records kUncalled[n].
#define KV_NAMED(bit, name, gaitline) t[#name] = {bit, stubs[uncalled++]};
#define KV_CALLED(bit, name, ret, args) \
  t[#name] = {bit, reinterpret_cast<void *>(&served::Wrap<&fx::name, served::name_##name, kvfn_##name>::call)};
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
    return t;
  }();
  return table;
}

// No exception may leave through this function pointer: a failure gives null, just as having no
// active host does.
void *KV_CALL lookup_fn(const char *name, int32_t group) {
  try {
    return Host::active() ? Host::active()->lookup(name ? name : "", group) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

kv_lookup_fn host_lookup_function() { return &lookup_fn; }

// An exception from push_back is dropped here, because the stubs call this with no handler of
// their own.
void record_unexpected(const char *name) {
  try {
    if (Host::State *s = active_state()) s->unexpected.push_back(name);
  } catch (...) {
  }
}

void log_values(const double *values, int32_t n) {
  Host::State *s = active_state();
  // The values go to the newest call record, so the call has to be logged before this runs. With n
  // = 3 the text gains " [a b c]", with n = 0 it gains " []".
  if (!s || !s->call_log || s->calls.empty() || !values) return;
  std::string &out = s->calls.back().args;
  out += " [";
  for (int32_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    served::put(out, values[i]);
  }
  out += ']';
}

void *Host::lookup(const std::string &name, int32_t group) {
  const auto &t = served_table();
  auto it = t.find(name);
  void *answer = nullptr;
  // A known name asked for with the wrong group gets null, exactly like an unknown or omitted one.
  if (it != t.end() && it->second.group == group && !s_->omitted.count(name)) answer = it->second.address;
  // Recorded before the filter runs, so the record shows the table's answer even where the filter
  // replaces it.
  s_->lookups.push_back({name, group, answer != nullptr});
  return lookup_filter_ ? lookup_filter_(name, group, answer) : answer;
}

void Host::set_lookup_filter(LookupFilter filter) { lookup_filter_ = std::move(filter); }

int32_t Host::served_name_count() { return kNameCount; }

std::vector<std::pair<std::string, int32_t>> Host::served_names() {
  std::vector<std::pair<std::string, int32_t>> out;
  for (const auto &e : kNames) out.emplace_back(e.name, e.group);
  return out;
}

void Host::set_call_log(bool on) {
  s_->call_log = on;
  // Only the active host's switch calls for quick_refresh; for another host the flag is just
  // stored.
  if (active_host_state == s_.get()) quick_refresh();
}
bool Host::call_log() const { return s_->call_log; }
const std::vector<CallRecord> &Host::calls() const { return s_->calls; }
// Returns copies, which outlive clear_calls, whereas calls() refers to the live list.
std::vector<CallRecord> Host::calls_named(const std::string &name) const {
  std::vector<CallRecord> out;
  for (const auto &c : s_->calls)
    if (c.name == name) out.push_back(c);
  return out;
}
size_t Host::count_calls(const std::string &name) const {
  size_t n = 0;
  for (const auto &c : s_->calls) n += c.name == name;
  return n;
}
void Host::clear_calls() { s_->calls.clear(); }
const std::vector<std::string> &Host::unexpected_calls() const { return s_->unexpected; }
void Host::clear_unexpected() { s_->unexpected.clear(); }

}  // namespace kvh
