/*
 * Keeps each list's buffer and length in step: the length rises only after the memory behind it
 * exists, so the bounds checks in get and set suffice. A list must start zeroed, because making
 * one first frees whatever buffer it points to.
 */
#include "obj_list.h"

#include <cstdlib>
#include <cstring>

void objlist_release(ObjList *list) {
  std::free(list->slot);
  list->slot = nullptr;
  list->length = 0;
}

int objlist_make(ObjList *list, int32_t length) {
  objlist_release(list);
  // Length 0 counts as success, since the emptied list already has it; -1 or 1048577 gives 0.
  if (length <= 0 || length > ObjListMaxLength) return length == 0;
  list->slot = static_cast<kv_obj *>(std::calloc(static_cast<size_t>(length), sizeof(kv_obj)));
  if (!list->slot) return 0;
  list->length = length;
  return 1;
}

int objlist_grow(ObjList *list, int32_t length) {
  if (length <= list->length) return 1;
  if (length > ObjListMaxLength) return 0;
  void *grown = std::realloc(list->slot, static_cast<size_t>(length) * sizeof(kv_obj));
  // A failed realloc leaves the old block valid, so the list keeps its entries and length.
  if (!grown) return 0;
  list->slot = static_cast<kv_obj *>(grown);
  std::memset(list->slot + list->length, 0,
              static_cast<size_t>(length - list->length) * sizeof(kv_obj));
  list->length = length;
  return 1;
}

kv_obj objlist_get(const ObjList *list, int32_t index) {
  if (index < 0 || index >= list->length) return 0;
  return list->slot[index];
}

void objlist_set(ObjList *list, int32_t index, kv_obj value) {
  if (index < 0 || index >= list->length) return;
  list->slot[index] = value;
}
