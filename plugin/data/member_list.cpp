#include "member_list.h"

void member_walk(MemberSlotAction, void *) {}
void member_fill(MemberSlotAction, void *) {}
