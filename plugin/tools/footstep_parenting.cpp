/* Chaining and unchaining the footstep markers through the host's own
   commands, which keep each marker where it stands in the world. */
#include "footstep_parenting.h"

#include "../frame/host_api.h"

namespace {

constexpr const char CurrentToSetup[] = "motlib.CurrentToSetup(0)";
constexpr const char ParentItems[] = "parentItems(PARENT_ALIGN|PARENT_POS)";

/* Hangs `marker` below `parent` at its present world pose. */
void hang_below(kv_obj marker, kv_obj parent) {
  HostApi.fxObjectSetCurrent(marker, 0);
  HostApi.fxExpressionCompute(CurrentToSetup, 0);
  HostApi.fxObjectSetCurrent(parent, 0);
  HostApi.fxObjectSelect(marker, 0);
  HostApi.fxExpressionCompute(ParentItems, 0);
}

}  // namespace

/* Each next sibling of the first marker leaves the sibling list when it is
   hung below the marker before it, so the first marker's next sibling is
   always the next one still unchained. */
void chain_footsteps(kv_obj footsteps) {
  kv_obj first = HostApi.fxObjectChild(footsteps, 0);
  if (first == 0) return;
  kv_obj previous = first;
  kv_obj sibling = 0;
  /* A sibling that did not move would come back for ever: stop there. */
  for (kv_obj next; (next = HostApi.fxObjectNext(first, 0)) != 0 && next != sibling;) {
    sibling = next;
    hang_below(sibling, previous);
    previous = sibling;
  }
}

/* Two buffer nulls stand in the scene while the markers are hung back below
   Footsteps, and are deleted again afterwards. */
void unchain_footsteps(kv_obj footsteps) {
  kv_obj first = HostApi.fxObjectChild(footsteps, 0);
  if (first == 0) return;
  kv_obj last = first;
  for (kv_obj next; (next = HostApi.fxObjectNext(last, 0)) != 0;) last = next;
  HostApi.fxObjectSetCurrent(last, 0);
  kv_obj buffer = HostApi.fxToolCreate("Null", "BufferNull", 0, 0);
  kv_obj buffer2 = HostApi.fxToolCreate("Null", "BufferNull2", 0, 0);
  for (kv_obj marker = first; marker != 0;) {
    hang_below(marker, footsteps);
    marker = HostApi.fxObjectChild(marker, 0);
    HostApi.fxObjectDeselectAll(0);
  }
  HostApi.fxObjectDeleteBegin(0, 0);
  HostApi.fxObjectDelete(buffer, 0);
  HostApi.fxObjectDelete(buffer2, 0);
  HostApi.fxObjectDeleteEnd(0, 0);
}
