/*
 * Expands host_functions.def into a list of groups and a flat list of names, then looks up the
 * requested names through HostLookup and stores each address in its HostApi entry. The two lists
 * are tied by position, each group owning the next count names. HostLookup must be set beforehand,
 * and ResolvedGroups keeps a finished group from being looked up again.
 */
#include "resolver.h"

#include <cstddef>
#include <cstdio>

#include "flavour.h"
#include "host_api.h"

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
  int count; /* its names follow the previous group's in Names */
};

const GroupEntry Groups[] = {
#define KV_GROUP(bit, count) {bit, count},
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args)
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};

/* Every name in lookup order. */
const NameEntry Names[] = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) {#name, offsetof(HostApiTable, name), gaitline != 0},
#define KV_CALLED(bit, name, ret, args) {#name, offsetof(HostApiTable, name), true},
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
};

void **entry_at(size_t offset) {
  return reinterpret_cast<void **>(reinterpret_cast<char *>(&HostApi) + offset);
}

void report_missing(const char *name) {
  if (!HostApi.fxMessageSend) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s could not be found!", name);
  HostApi.fxMessageSend(0, ModuleNameBuffer, 0x500, text, 0);
}

}  // namespace

int resolve_host_functions(uint32_t requested) {
  int first = 0;
  for (const GroupEntry &group : Groups) {
    const int names_end = first + group.count;
    const int group_first = first;
    // Advanced before the skip below, so a group passed over still uses up its names: after groups
    // of 3 and 5, the third starts at 8 either way.
    first = names_end;
    if (!(requested & group.bit) || (ResolvedGroups & group.bit)) continue;
    CurrentGroup = group.bit;
    for (int i = group_first; i < names_end; ++i) {
      const NameEntry &entry = Names[i];
      // A name skipped here leaves its HostApi entry null.
      if (IsGaitline && !entry.gaitline) continue;
      void *address = HostLookup(entry.name, static_cast<int32_t>(CurrentGroup));
      *entry_at(entry.offset) = address;
      if (!address) {
        report_missing(entry.name);
        return 0;
      }
    }
    // Set only after the group's last name, so a later call retries a failed group from its start.
    ResolvedGroups |= group.bit;
  }
  return 1;
}
