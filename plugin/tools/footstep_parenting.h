/* Chaining the footstep markers one below the other ("Parent Steps"), and
   hanging them back below Footsteps. */
#ifndef AMBLER_FOOTSTEP_PARENTING_H
#define AMBLER_FOOTSTEP_PARENTING_H

#include "kalvern_abi.h"

void chain_footsteps(kv_obj footsteps);
void unchain_footsteps(kv_obj footsteps);

#endif
