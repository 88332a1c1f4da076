/* The walk import's key writes: one proxy keyed from its part's records. */
#ifndef AMBLER_WALK_KEYS_H
#define AMBLER_WALK_KEYS_H

#include "kalvern_abi.h"
#include "walk_file.h"

/* How a walk's positions are brought to the rig: scaled by the rig's
   height over the walk's rest height, and Z turned to the travel direction
   (sign 1 or -1). */
struct WalkScale {
  double size_factor;
  double sign;
};

/* Keys one proxy from its part's key block.  Position values are scaled
   (the root's height measured from its rest height), rotations taken
   relative to the proxy's parent.  The keys read before a record that is
   cut short or damaged stay; nothing of that record is written.  The
   proxy's channels then get the walk's end behaviour, unless the file lacks
   the part: then nothing of the proxy is changed. */
void key_walk_proxy(const WalkFile *file, int part, kv_obj proxy, WalkScale scale);

#endif
