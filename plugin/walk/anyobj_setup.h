/* Preparing the any-object walk on the first evaluation in any-object mode. */
#ifndef AMBLER_ANYOBJ_SETUP_H
#define AMBLER_ANYOBJ_SETUP_H

#include "../data/effect_data.h"

/* Hangs each foot below a new hidden parent null under Master (the parents
   take the feet's place; the record's FootL and FootR then name them) and
   makes the any-object slider with its three channels. */
void anyobj_setup(EffectData *rig);

/* Refills AnyObj from the group named GroupName, keeping AnyObjCount. */
void anyobj_rebuild_members(kv_obj master);

#endif
