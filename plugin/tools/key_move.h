/* Moving a member's keys onto its proxy null, for "Record Walk". */
#ifndef AMBLER_KEY_MOVE_H
#define AMBLER_KEY_MOVE_H

#include "kalvern_abi.h"

/* Index of the object's key at the frame, or -1 when it has none there.  A
   key the question itself made is deleted again. */
int32_t key_probe(kv_obj object, double frame);

/* Moves the source's keys at whole-frame steps of the scene range onto the
   destination, positions relative to the source's frame-0 position; a value
   equal to the one copied before for that channel gets curve type 2.  The
   source keeps only its frame-0 position, in key 0. */
void key_move_copy(kv_obj source, kv_obj destination);

#endif
