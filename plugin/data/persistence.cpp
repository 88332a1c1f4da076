/* The "Gaitline" block: the instance's keyed fields, its walk list and part
   of the module-wide state.  Load and save are not mirror images: the
   member lists of the any-object walk are written for the record's sake but
   rebuilt from the group on load, and the group itself is found again by
   name. */
#include "persistence.h"

#include <cstdio>

#include "../frame/host_api.h"
#include "effect_data.h"
#include "module_state.h"

namespace {

// Passed with each numbered list entry; the singly named fields pass 0 in the same place.
constexpr uint32_t IndexedFlags = 0x10000000u;
// Ample for the longest key: AddWalksGlobal has 14 characters, an int at most 11, and the
// terminator makes 26.
constexpr size_t IndexedKeySize = 150;

/* The object fields saved before LowMulti, in their order. */
kv_obj EffectData::*const RigFields[] = {
    &EffectData::Master, &EffectData::COG,   &EffectData::FootL, &EffectData::BallL,
    &EffectData::ToeL,   &EffectData::FootR, &EffectData::BallR, &EffectData::ToeR,
    &EffectData::Footsteps};
// Keys pair with RigFields by position alone. A new field needs an entry at the same index in both
// arrays, and the bound 9 raised in scene_save and scene_load alike. Renaming a key loses the
// value in scenes already saved under the old one.
const char *const RigKeys[] = {"Master", "COG", "FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR", "Footsteps"};

// Pointers to members let one loop serve any record: index 2 applied to a record reaches that
// record's UpperArmLeft.
kv_obj EffectData::*const LimbFields[] = {
    &EffectData::Hip,           &EffectData::Chest,         &EffectData::UpperArmLeft,
    &EffectData::LowerArmLeft,  &EffectData::HandLeft,      &EffectData::UpperArmRight,
    &EffectData::LowerArmRight, &EffectData::HandRight,     &EffectData::IKToeLeft,
    &EffectData::IKToeRight};
const char *const LimbKeys[] = {"Hip",           "Chest",         "UpperArmLeft", "LowerArmLeft", "HandLeft",
                                "UpperArmRight", "LowerArmRight", "HandRight",    "IKToeLeft",    "IKToeRight"};

// Feet, balls and toes alternate left and right, but each arm stays together. The order differs
// from LimbFields, so an index into one table means nothing in the other: Hip is 0 there and 7
// here.
kv_obj EffectData::*const ProxyFields[] = {
    &EffectData::COGProxy,           &EffectData::FootLeftProxy,     &EffectData::FootRightProxy,
    &EffectData::BallLeftProxy,      &EffectData::BallRightProxy,    &EffectData::ToeLeftProxy,
    &EffectData::ToeRightProxy,      &EffectData::HipProxy,          &EffectData::ChestProxy,
    &EffectData::UpperArmLeftProxy,  &EffectData::LowerArmLeftProxy, &EffectData::HandLeftProxy,
    &EffectData::UpperArmRightProxy, &EffectData::LowerArmRightProxy, &EffectData::HandRightProxy,
    &EffectData::IKToeLeftProxy,     &EffectData::IKToeRightProxy};
const char *const ProxyKeys[] = {"COGProxy",           "FootLeftProxy",     "FootRightProxy", "BallLeftProxy",
                                 "BallRightProxy",     "ToeLeftProxy",      "ToeRightProxy",  "HipProxy",
                                 "ChestProxy",         "UpperArmLeftProxy", "LowerArmLeftProxy",
                                 "HandLeftProxy",      "UpperArmRightProxy", "LowerArmRightProxy",
                                 "HandRightProxy",     "IKToeLeftProxy",    "IKToeRightProxy"};

// Saving and loading both build their keys here, which keeps them identical: AddWalksGlobal with
// index 3 gives AddWalksGlobal3. The buffer must have IndexedKeySize bytes, as that is the limit
// snprintf is given.
void indexed_key(char *key, const char *prefix, int32_t index) {
  std::snprintf(key, IndexedKeySize, "%s%d", prefix, static_cast<int>(index));
}

// Writes exactly count keys, whatever the list's real length. Past the end objlist_get supplies 0,
// so a count of 6 over a list of 4 writes handles under 0 to 3 and no object under 4 and 5.
void save_list(int32_t block, const char *prefix, const ObjList *list, int32_t count) {
  char key[IndexedKeySize];
  for (int32_t i = 0; i < count; ++i) {
    indexed_key(key, prefix, i);
    HostApi.fxArgSaveObj(block, key, objlist_get(list, i), IndexedFlags);
  }
}

/* A slot count from the block: trusted only within what a list can hold. */
bool count_is_sound(int32_t count, int32_t lowest) { return count >= lowest && count <= ObjListMaxLength; }

void warn(const char *text) { HostApi.fxMessageSend(0, "Error", 0x400, text, 0); }

}  // namespace

// The record is looked up first, so an instance without one never reaches fxFormatNew.
int32_t scene_save(void *context, kv_obj instance) {
  EffectData *r = record_of(instance);
  if (!r) return 1;
  int32_t block = HostApi.fxFormatNew(context, "Gaitline", 0);

  for (size_t i = 0; i < 9; ++i) HostApi.fxArgSaveObj(block, RigKeys[i], r->*RigFields[i], 0);
  HostApi.fxArgSaveInt(block, "Direction", r->Direction, 0);
  for (size_t i = 0; i < 10; ++i) HostApi.fxArgSaveObj(block, LimbKeys[i], r->*LimbFields[i], 0);
  HostApi.fxArgSaveFloat(block, "LowMulti", r->LowMulti, 0);
  HostApi.fxArgSaveInt(block, "AutoTiming", r->AutoTiming, 0);
  for (size_t i = 0; i < 17; ++i) HostApi.fxArgSaveObj(block, ProxyKeys[i], r->*ProxyFields[i], 0);
  HostApi.fxArgSaveInt(block, "ATFrames", r->ATFrames, 0);
  // Process and CycleSteps are module-wide, so every instance's block carries its own copy of the
  // shared values.
  HostApi.fxArgSaveInt(block, "Process", ModuleState.Process, 0);
  HostApi.fxArgSaveInt(block, "CycleSteps", ModuleState.CycleSteps, 0);
  HostApi.fxArgSaveInt(block, "Walks", r->Walks, 0);
  /* Entries exist from the second walk on (Walks 19, 36, ...). */
  if (r->Walks > 4) save_list(block, "AddWalksGlobal", walks_of(r), r->Walks);
  HostApi.fxArgSaveObj(block, "WalksSlider", r->WalksSlider, 0);
  HostApi.fxArgSaveInt(block, "AnyObjCount", ModuleState.AnyObjCount, 0);
  save_list(block, "AnyObj", &ModuleState.AnyObj, ModuleState.AnyObjCount);
  HostApi.fxArgSaveObj(block, "AnyObjSlider", ModuleState.AnyObjSlider, 0);
  HostApi.fxArgSaveString(block, "GroupName", ModuleState.GroupName, 0);
  HostApi.fxArgSaveInt(block, "Group", ModuleState.Group, 0);
  // Counted by AnyObjCount because slot i here belongs to AnyObj slot i. While NullObj is empty,
  // each of these keys gets 0.
  save_list(block, "NullObj", &ModuleState.NullObj, ModuleState.AnyObjCount);
  HostApi.fxArgSaveInt(block, "CycleStep", r->CycleStep, 0);
  HostApi.fxArgSaveFloat(block, "StrideLength", r->StrideLength, 0);
  HostApi.fxArgSaveDouble(block, "Sfoot", r->Sfoot, 0);
  HostApi.fxArgSaveDouble(block, "Rfoot", r->Rfoot, 0);
  HostApi.fxArgSaveDouble(block, "Speed", r->Speed, 0);
  return 0;
}

int32_t scene_load(void *context, kv_obj instance) {
  EffectData *r = record_of(instance);
  if (!r) return 1;
  int32_t block = HostApi.fxFormatGet(context, "Gaitline");
  // A scene without the block is no error: the fields keep the values they had.
  if (!block) return 0;

  for (size_t i = 0; i < 9; ++i) HostApi.fxArgLoadObj(block, RigKeys[i], &(r->*RigFields[i]));
  HostApi.fxArgLoadInt(block, "Direction", &r->Direction);
  for (size_t i = 0; i < 10; ++i) HostApi.fxArgLoadObj(block, LimbKeys[i], &(r->*LimbFields[i]));
  HostApi.fxArgLoadFloat(block, "LowMulti", &r->LowMulti);
  HostApi.fxArgLoadInt(block, "AutoTiming", &r->AutoTiming);
  for (size_t i = 0; i < 17; ++i) HostApi.fxArgLoadObj(block, ProxyKeys[i], &(r->*ProxyFields[i]));
  HostApi.fxArgLoadInt(block, "ATFrames", &r->ATFrames);
  // These go straight into shared state, so with several instances the values from the last load
  // remain.
  HostApi.fxArgLoadInt(block, "Process", &ModuleState.Process);
  HostApi.fxArgLoadInt(block, "CycleSteps", &ModuleState.CycleSteps);

  /* Counts from a damaged scene are not trusted: the value held before the
     load stays, and the user is told. */
  int32_t walks = r->Walks;
  // The local starts at the present count and is checked before it reaches the record: 1 to
  // 1048576 is accepted, 0 or 1048577 is refused.
  HostApi.fxArgLoadInt(block, "Walks", &walks);
  if (count_is_sound(walks, 1))
    r->Walks = walks;
  else
    warn("The scene's Ambler data holds an impossible number of walks; the imported walks of this "
         "instance were not loaded.");
  ObjList *list = walks_of(r);
  // Needs the settled Walks. It frees the list of an earlier load and zero-fills the new one, so
  // slots start as no object; with Walks at 4 or less scene_save writes no entries to fill them.
  objlist_make(list, r->Walks);
  char key[IndexedKeySize];
  // Bounded by the list rather than by Walks: after a failed allocation the length is 0 and the
  // null slot array is not touched.
  for (int32_t i = 0; i < list->length; ++i) {
    indexed_key(key, "AddWalksGlobal", i);
    HostApi.fxArgLoadObj(block, key, &list->slot[i]);
  }

  HostApi.fxArgLoadObj(block, "WalksSlider", &r->WalksSlider);
  int32_t members = ModuleState.AnyObjCount;
  // Only the count comes back, not the AnyObj entries. It can therefore exceed the list's length
  // until the members are walked again, a case member_fill allows for.
  HostApi.fxArgLoadInt(block, "AnyObjCount", &members);
  if (count_is_sound(members, 0))
    ModuleState.AnyObjCount = members;
  else
    warn("The scene's Ambler data holds an impossible number of any-object members; set the "
         "group again.");
  HostApi.fxArgLoadObj(block, "AnyObjSlider", &ModuleState.AnyObjSlider);
  HostApi.fxArgLoadInt(block, "CycleStep", &r->CycleStep);
  HostApi.fxArgLoadFloat(block, "StrideLength", &r->StrideLength);
  HostApi.fxArgLoadDouble(block, "Speed", &r->Speed);
  HostApi.fxArgLoadDouble(block, "Sfoot", &r->Sfoot);
  HostApi.fxArgLoadDouble(block, "Rfoot", &r->Rfoot);

  HostApi.fxArgLoadString(block, "GroupName", ModuleState.GroupName, GroupNameSize);
  // Must precede the search, which is given no length: whatever the load left in the 200 bytes,
  // the name ends after 199 characters at most.
  ModuleState.GroupName[GroupNameSize - 1] = '\0';
  HostApi.fxGroupFind(ModuleState.GroupName, &ModuleState.Group);
  return 0;
}
