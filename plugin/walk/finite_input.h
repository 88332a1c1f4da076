/* Values from the host that the walk cannot use: not a number or infinite.
   A key typed in by hand, a damaged scene or another plug-in may leave one
   on any channel the walk reads, and one such value would spread through
   the blend and the path into every part of the rig.  Each is read instead
   as the value the walk would use without it:

   - a walk's weight (a channel of the "Walks" slider, the any-object
     "Walk"): 0, the walk takes no part;
   - the instance's speed: 0, that frame walks no distance;
   - the instance's place or release value: 0.5, the foot's fade unshifted;
   - a channel of a walk's proxy (the rig's or an any-object proxy null): 0,
     the walk adds nothing to that channel;
   - the instance's LowMulti (from a scene's data block): 1, the body dips as
     far as the stride alone takes it;
   - a marker's world position: the position of the nearest marker before it
     in the row whose position is finite, and that marker stands in for it
     as the feet's target; with none, no marker at all (the feet keep their
     place, the path runs through the origin). */
#ifndef AMBLER_FINITE_INPUT_H
#define AMBLER_FINITE_INPUT_H

#include "../data/obj_list.h"
#include "kalvern_abi.h"

/* value when it is finite, otherwise fallback. */
double finite_or(double value, double fallback);

/* Each of the count values that is not finite becomes fallback. */
void finite_values_or(double *values, int count, double fallback);

/* The instance's channel (Speed, PlaceFoot or ReleaseFoot) as the stride
   clock takes it. */
double finite_timing(int32_t channel, double value);

/* Reads the world position of StepMarkers entry `index` at `frame` into
   out and gives back the marker the feet are to take for it: the entry
   itself when its position is finite, else the nearest entry before it
   whose position is, else 0 with out at the origin. */
kv_obj finite_marker(const ObjList *markers, int32_t index, double frame, double out[3]);

#endif
