#include "marker_list.h"

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "object_motion.h"

int32_t marker_list_build(kv_obj footsteps) {
  /* The markers end where Footsteps' own next sibling begins; without one
     they run on through the rest of the scene.  The count stops at the
     longest list the module can hold, so even a scene order that never ends
     gives a bounded walk. */
  kv_obj end = HostApi.fxObjectNext(footsteps, 0);
  int32_t n = 0;
  kv_obj cursor = footsteps;
  do {
    cursor = hierarchy_successor(cursor);
    ++n;
  } while (cursor != end && cursor != 0 && n < ObjListMaxLength);
  if (n < MarkerWindowSize) return 0;

  if (!objlist_make(&ModuleState.StepMarkers, n)) return 0;
  cursor = footsteps;
  objlist_set(&ModuleState.StepMarkers, 0, cursor);
  for (int32_t i = 1; i < n; ++i) {
    cursor = hierarchy_successor(cursor);
    objlist_set(&ModuleState.StepMarkers, i, cursor);
  }
  return n;
}

void marker_list_release(void) { objlist_release(&ModuleState.StepMarkers); }
