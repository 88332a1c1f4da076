/* The any-object walk solver: the members of the any-object group replay
   their recorded cycle at the stride clock's cycle value, either on their own
   keys (direct mode) or copied back from their proxy nulls (proxy mode),
   faded by the any-object slider's "Walk" channel. */
#ifndef AMBLER_ANYOBJ_SOLVER_H
#define AMBLER_ANYOBJ_SOLVER_H

#include "kalvern_abi.h"

struct AnyObjWalkInputs {
  kv_obj instance;
  kv_obj master;
  kv_obj foot_left;  /* "Start foot", or its parent null */
  kv_obj foot_right; /* "Scnd foot", or its parent null */
  kv_obj footsteps;
  int32_t at_frames;
  kv_obj slider; /* AnyObjSlider */
};

/* Returns 1 when it ran, 0 when it had to run the clock itself and Footsteps
   has fewer than five markers. */
int anyobj_walk_solve(const AnyObjWalkInputs *in);

#endif
