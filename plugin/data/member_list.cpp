/* Walking the members of Group into AnyObj. */
#include "member_list.h"

#include "../frame/host_api.h"
#include "module_state.h"

/* A counting pass ends when the host hands back the member it was asked
   about.  A host that never does (a group whose members come round again,
   say) is cut off after this many steps: with the one slot the walk adds,
   that is the longest list the module makes. */
constexpr int32_t MemberCountLimit = ObjListMaxLength - 1;

void member_walk(MemberSlotAction action, void *context) {
  objlist_release(&ModuleState.AnyObj);

  HostApi.fxGroupMemberFirst(ModuleState.Group, &ModuleState.GroupCursor, 0);
  ModuleState.AnyObjCount = 0;
  do {
    ModuleState.GroupPrev = ModuleState.GroupCursor;
    HostApi.fxGroupMemberNext(ModuleState.Group, ModuleState.GroupPrev, &ModuleState.GroupCursor, 0);
    ModuleState.AnyObjCount += 1;
  } while (ModuleState.GroupCursor != ModuleState.GroupPrev &&
           ModuleState.AnyObjCount < MemberCountLimit);

  ModuleState.AnyObjCount += 1;
  objlist_make(&ModuleState.AnyObj, ModuleState.AnyObjCount);
  member_fill(action, context);
}

void member_fill(MemberSlotAction action, void *context) {
  HostApi.fxGroupMemberFirst(ModuleState.Group, &ModuleState.GroupCursor, 0);
  ModuleState.GroupPrev = ModuleState.GroupCursor;
  /* AnyObjCount may exceed the list (a count restored from a scene): only
     the slots the list really has are filled. */
  int32_t slots = ModuleState.AnyObjCount;
  if (slots > ModuleState.AnyObj.length) slots = ModuleState.AnyObj.length;
  for (int32_t i = 0; i < slots; ++i) {
    objlist_set(&ModuleState.AnyObj, i, ModuleState.GroupPrev);
    if (action) action(ModuleState.GroupPrev, context);
    ModuleState.GroupPrev = ModuleState.GroupCursor;
    HostApi.fxGroupMemberNext(ModuleState.Group, ModuleState.GroupPrev, &ModuleState.GroupCursor, 0);
  }
}
