/* The any-object member list: AnyObj and AnyObjCount rebuilt from Group by
   walking the group's members. */
#ifndef AMBLER_MEMBER_LIST_H
#define AMBLER_MEMBER_LIST_H

#include "kalvern_abi.h"

/* Runs on every stored slot, right after it is stored; context is passed through. */
typedef void (*MemberSlotAction)(kv_obj member, void *context);

/* Counting pass, then filling pass: sets AnyObjCount and refills AnyObj. */
void member_walk(MemberSlotAction action, void *context);

/* Filling pass alone into the existing AnyObj list, AnyObjCount not recounted. */
void member_fill(MemberSlotAction action, void *context);

#endif
