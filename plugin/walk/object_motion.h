/* Helpers that ask the host about objects: scene order, distances, facing. */
#ifndef AMBLER_OBJECT_MOTION_H
#define AMBLER_OBJECT_MOTION_H

#include "kalvern_abi.h"

/* Next object in depth-first scene order, child before sibling; 0 gives the
   scene's first object, the last object gives 0. */
kv_obj hierarchy_successor(kv_obj object);

/* Distance between the world positions of a and b at the frame being evaluated. */
double object_distance(kv_obj a, kv_obj b);

/* Turns the object's heading toward LookAheadPoint, using its world position
   at `time`; pitch and bank are left alone.  Returns 1. */
int face_point(kv_obj object, double time);

#endif
