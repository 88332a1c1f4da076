/* A list of object handles that knows its own length.  Slots beyond the
   length read as 0 (no object) and writes beyond it are dropped, so a count
   that disagrees with the list can never reach outside it. */
#ifndef AMBLER_OBJ_LIST_H
#define AMBLER_OBJ_LIST_H

#include "kalvern_abi.h"

/* Longest list the module will allocate; a larger count (from a damaged
   scene, say) is refused rather than trusted. */
constexpr int32_t ObjListMaxLength = 1 << 20;

struct ObjList {
  kv_obj *slot;
  int32_t length;
};

/* Releases the list and makes a zero-filled one of `length` slots.  A length
   of 0 or less, above ObjListMaxLength, or a failed allocation leaves the
   list empty; the result is 1 when the list has the length asked for. */
int objlist_make(ObjList *list, int32_t length);

/* Grows the list to `length` slots, keeping its entries and zero-filling the
   new ones.  A shorter length changes nothing.  Result as objlist_make. */
int objlist_grow(ObjList *list, int32_t length);

/* Releases the list and leaves it empty; safe on an empty list. */
void objlist_release(ObjList *list);

kv_obj objlist_get(const ObjList *list, int32_t index);
void objlist_set(ObjList *list, int32_t index, kv_obj value);

#endif
