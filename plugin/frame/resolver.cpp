#include "resolver.h"

#include <cstddef>
#include <cstring>

#include "flavour.h"
#include "host_api.h"

HostApiTable HostApi;
uint32_t RequestedGroups;
uint32_t ResolvedGroups;
uint32_t CurrentGroup;
kv_lookup_fn HostLookup;
char ModuleNameBuffer[256] = " ";

namespace {

struct NameEntry {
  const char *name;
  size_t offset; /* of the name's entry in HostApi */
  bool gaitline; /* also asked for by the 32-bit flavour */
};

struct GroupEntry {
  uint32_t bit;
  int first; /* index of its first name in Names */
  int count;
};

const NameEntry Names[] = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) {#name, offsetof(HostApiTable, name), gaitline != 0},
#define KV_CALLED(bit, name, ret, args) {#name, offsetof(HostApiTable, name), true},
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};


/* Group table in lookup order; `first` is filled from the running count. */
const GroupEntry *group_table(int *count) {
  static GroupEntry groups[] = {
#define KV_GROUP(bit, count) {bit, 0, count},
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args)
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
  };
  static bool numbered = false;
  constexpr int n = sizeof(groups) / sizeof(groups[0]);
  if (!numbered) {
    int first = 0;
    for (int g = 0; g < n; ++g) {
      groups[g].first = first;
      first += groups[g].count;
    }
    numbered = true;
  }
  *count = n;
  return groups;
}

void **entry_at(size_t offset) {
  return reinterpret_cast<void **>(reinterpret_cast<char *>(&HostApi) + offset);
}

void report_missing(const char *name) {
  if (!HostApi.fxMessageSend) return;
  char text[128];
  std::strncpy(text, name, sizeof text - 32);
  text[sizeof text - 32] = '\0';
  std::strcat(text, " could not be found!");
  HostApi.fxMessageSend(0, ModuleNameBuffer, 0x500, text, 0);
}

}  // namespace

int resolve_host_functions(uint32_t requested) {
  int group_count = 0;
  const GroupEntry *groups = group_table(&group_count);
  for (int g = 0; g < group_count; ++g) {
    const GroupEntry &group = groups[g];
    if (!(requested & group.bit) || (ResolvedGroups & group.bit)) continue;
    CurrentGroup = group.bit;
    for (int i = group.first; i < group.first + group.count; ++i) {
      const NameEntry &entry = Names[i];
      if (IsGaitline && !entry.gaitline) continue;
      void *address = HostLookup(entry.name, static_cast<int32_t>(CurrentGroup));
      *entry_at(entry.offset) = address;
      if (!address) {
        report_missing(entry.name);
        return 0;
      }
    }
    ResolvedGroups |= group.bit;
  }
  return 1;
}
