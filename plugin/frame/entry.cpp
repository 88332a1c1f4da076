/* The three exported entry points and the access callback's dispatch. */
#include <cstring>

#include "../data/instance_data.h"
#include "../panel/panel.h"
#include "../walk/frame_handler.h"
#include "flavour.h"
#include "host_api.h"
#include "resolver.h"

namespace {

// The one callback registered for all access types. A handler's result goes back to the host
// unchanged, and a type not listed here gives 0.
int32_t KV_CALL access_callback(void *data, kv_obj instance, int32_t type, uint64_t subcode) {
  switch (type) {
    case KV_MSG_EVALUATE:
      return frame_handler(data, instance, subcode);
    case KV_MSG_INSTANCE:
      return instance_data_handler(data, instance, subcode);
    case KV_MSG_PANEL:
      return panel_handler(data, instance, subcode);
    case KV_MSG_APPEARANCE:
      if (subcode != KV_SUB_EVALUATE) return 0;
      HostApi.fxInitEffectManipulator("EditSlider", 0);
      HostApi.fxInitEffectColor(204, 204, 153);
      HostApi.fxInitEffectTool("Null", 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

KV_EXPORT int32_t KV_CALL kalvernAPI(void) { return KV_INTERFACE_VERSION; }

KV_EXPORT int32_t KV_CALL kalvernEntry(char *name, kv_lookup_fn lookup, int32_t version,
                                       int32_t kind) {
  // Covers every group whose bit is among 0 to 30.
  RequestedGroups = 0x7FFFFFFF;
  // Only the low four bits count: 0x12 passes, 0x13 is refused with 5.
  if ((kind & 0xF) != 2) return 5;
  // Tests bits 20 to 23 alone: 0x100000 yields 1 and passes, 0x0FFFFF yields 0 and is refused.
  if (((static_cast<uint32_t>(version) & 0xF00000u) >> 20) < 1) return 1;

  /* The host's buffer gets exactly 255 characters: the name, then NULs. */
  std::strncpy(name, ModuleName, 255);
  // Copied before resolving, because report_missing uses this buffer as its message title.
  std::memcpy(ModuleNameBuffer, name, 255);
  ModuleNameBuffer[255] = '\0';

  HostLookup = lookup;
  RequestedGroups |= 0x200;  /* messages */
  RequestedGroups |= 0x8000; /* module registration */
  RequestedGroups |= 0x400;  /* formats and arguments */
  // HostLookup must be set by now. HostApi entries are null until resolved, so the calls below can
  // only follow a success; a missing name ends the entry with 4.
  if (!resolve_host_functions(RequestedGroups)) return 4;

  HostApi.fxModuleDescription(ModuleName, 0);
  HostApi.fxModuleAccess(KV_MSG_INSTANCE, 0x1805, 0);
  HostApi.fxModuleAccess(KV_MSG_PANEL, 1, 0);
  HostApi.fxModuleAccess(KV_MSG_EVALUATE, 256, 0);
  HostApi.fxModuleRegister(1, ModuleName, access_callback, 0);
  return 0;
}

KV_EXPORT void KV_CALL kalvernExit(void) {}

}
