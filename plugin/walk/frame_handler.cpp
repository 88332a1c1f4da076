#include "frame_handler.h"

#include "../data/effect_data.h"
#include "../data/module_state.h"
#include "anyobj_setup.h"
#include "anyobj_solver.h"
#include "rig_solver.h"

namespace {

/* A rig is solved once every part is picked and a walk has been imported
   (COGProxy set).  The walking direction plays no part. */
bool rig_complete(const EffectData *r) {
  const kv_obj needed[] = {r->Master, r->COG,  r->FootL,        r->BallL,        r->ToeL,
                           r->FootR,  r->BallR, r->ToeR,        r->Footsteps,    r->Hip,
                           r->Chest,  r->UpperArmLeft,  r->LowerArmLeft, r->HandLeft,
                           r->UpperArmRight, r->LowerArmRight, r->HandRight, r->IKToeLeft,
                           r->IKToeRight, r->COGProxy};
  for (kv_obj object : needed)
    if (object == 0) return false;
  return true;
}

}  // namespace

int32_t frame_handler(void *, kv_obj instance, uint64_t subcode) {
  if (subcode != KV_SUB_EVALUATE) return 0;
  EffectData *rig = record_of(instance);
  if (!rig) return 1;

  bool rig_solved = false;
  if (ModuleState.AnyObjCount > 0) {
    /* An instance that imported a walk got its foot parents from the import. */
    if (rig->FootLeftProxy == 0 && ModuleState.AnyObjSlider == 0) anyobj_setup(rig);
    /* Once per library load; afterwards "Group" and "Refresh" rebuild it. */
    if (ModuleState.AnyObjBuilt != 1) {
      anyobj_rebuild_members(rig->Master);
      ModuleState.AnyObjBuilt = 1;
    }
    if (rig_complete(rig)) {
      /* Too few markers leave no cycle value of this evaluation: the
         any-object walk then looks for itself instead of taking an earlier
         evaluation's. */
      ModuleState.RigWalkActive = rig_walk_solve(instance, rig, walks_of(rig)) == 1 ? 1 : 0;
      rig_solved = true;
    } else {
      ModuleState.RigWalkActive = 0;
    }
    AnyObjWalkInputs any = {instance,       rig->Master,   rig->FootL,
                            rig->FootR,     rig->Footsteps, rig->ATFrames,
                            ModuleState.AnyObjSlider};
    anyobj_walk_solve(&any);
  }
  if (!rig_solved && rig_complete(rig)) rig_walk_solve(instance, rig, walks_of(rig));
  return 0;
}
