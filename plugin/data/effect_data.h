/* EffectData: the record every effect instance of the module carries as its
   type data.  Plain data, fields in their persisted order; allocated
   zero-filled on create and given the defaults of instance_create. */
#ifndef AMBLER_EFFECT_DATA_H
#define AMBLER_EFFECT_DATA_H

#include "kalvern_abi.h"
#include "obj_list.h"

struct EffectData {
  kv_obj Master;
  kv_obj COG;
  kv_obj FootL;
  kv_obj BallL;
  kv_obj ToeL;
  kv_obj FootR;
  kv_obj BallR;
  kv_obj ToeR;
  kv_obj Footsteps;
  int32_t Direction; /* 0 "Positive Z", 1 "Negative Z" */
  kv_obj Hip;
  kv_obj Chest;
  kv_obj UpperArmLeft;
  kv_obj LowerArmLeft;
  kv_obj HandLeft;
  kv_obj UpperArmRight;
  kv_obj LowerArmRight;
  kv_obj HandRight;
  kv_obj IKToeLeft;
  kv_obj IKToeRight;
  float LowMulti;
  int32_t AutoTiming;
  float StepWidth;
  int32_t StepAmount;
  int32_t Walks; /* slots of the instance's walk list: 1, 2, then +17 per further walk */
  kv_obj WalksSlider;
  kv_obj COGProxy;
  kv_obj FootLeftProxy;
  kv_obj FootRightProxy;
  kv_obj BallLeftProxy;
  kv_obj BallRightProxy;
  kv_obj ToeLeftProxy;
  kv_obj ToeRightProxy;
  kv_obj HipProxy;
  kv_obj ChestProxy;
  kv_obj UpperArmLeftProxy;
  kv_obj LowerArmLeftProxy;
  kv_obj HandLeftProxy;
  kv_obj UpperArmRightProxy;
  kv_obj LowerArmRightProxy;
  kv_obj HandRightProxy;
  kv_obj IKToeLeftProxy;
  kv_obj IKToeRightProxy;
  int32_t CycleStep;
  float StrideLength;
  int32_t ParentSteps; /* 1 = footsteps chained */
  double Speed;        /* kept equal to custom channel 0 "Speed" by the host */
  double Sfoot;        /* custom channel 1 "PlaceFoot" */
  double Rfoot;        /* custom channel 2 "ReleaseFoot" */
  int32_t ATFrames;    /* frames per stride at speed 0.5 */
};

/* What the host holds as an instance's type data: the plain record first (so
   the handed-out address is the record's), and beside it the instance's own
   walk list, the proxies of its second and later walks.  Keeping the list per
   instance means creating, importing into or destroying one instance never
   empties or overwrites another one's walks. */
struct Instance {
  EffectData record;
  ObjList AddWalksGlobal; /* Walks slots; slots 0 and 1 stay 0 */
};

/* The instance's type data, or null when it has none. */
Instance *instance_of(kv_obj instance);

/* The instance's record, or null when it has none. */
EffectData *record_of(kv_obj instance);

/* A record's walk list (the record is the first member of its Instance). */
ObjList *walks_of(EffectData *record);

#endif
