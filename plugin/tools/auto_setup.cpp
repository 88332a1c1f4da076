#include "auto_setup.h"

#include <cstdio>
#include <cstring>

#include "../data/effect_data.h"
#include "../data/module_state.h"
#include "../frame/flavour.h"
#include "../frame/host_api.h"

namespace {

/* One lookup: either a pattern formatted with the prefix into a full name
   (searched without a prefix), or a fixed name searched with the prefix. */
struct RigLookup {
  const char *pattern; /* "%s..." or null */
  const char *name;    /* fixed name, when pattern is null */
  kv_obj EffectData::*field;
  ControlRole role;
};

constexpr RigLookup RigLookups[] = {
    {"%sRoot", nullptr, &EffectData::COG, RoleCOG},
    {"%sFoot_L", nullptr, &EffectData::FootL, RoleFootL},
    {"%sFoot_R", nullptr, &EffectData::FootR, RoleFootR},
    {nullptr, "IK_ToeBall_L", &EffectData::BallL, RoleBallL},
    {nullptr, "IK_ToeBall_R", &EffectData::BallR, RoleBallR},
    {nullptr, "FK_Toe_L", &EffectData::ToeL, RoleFKToeL},
    {nullptr, "FK_Toe_R", &EffectData::ToeR, RoleFKToeR},
    {nullptr, "FK_UpperArm_L", &EffectData::UpperArmLeft, RoleUpperArmL},
    {nullptr, "FK_UpperArm_R", &EffectData::UpperArmRight, RoleUpperArmR},
    {nullptr, "FK_LowerArm_L", &EffectData::LowerArmLeft, RoleLowerArmL},
    {nullptr, "FK_LowerArm_R", &EffectData::LowerArmRight, RoleLowerArmR},
    {nullptr, "FK_Hand_L", &EffectData::HandLeft, RoleHandL},
    {nullptr, "FK_Hand_R", &EffectData::HandRight, RoleHandR},
    {nullptr, "IK_Toe_L", &EffectData::IKToeLeft, RoleIKToeL},
    {nullptr, "IK_Toe_R", &EffectData::IKToeRight, RoleIKToeR},
    {nullptr, "FK_Hip", &EffectData::Hip, RoleHip},
    {nullptr, "FK_Chest", &EffectData::Chest, RoleChest},
};

kv_obj find_part(kv_obj master, const char *prefix, const RigLookup &row) {
  if (!row.pattern) return HostApi.fxObjectFind(master, prefix, row.name, 0);
  char search[SearchNameSize];
  int length = std::snprintf(search, sizeof search, row.pattern, prefix);
  /* A name cut short would name some other object: a name that does not fit finds none. */
  if (length < 0 || length >= SearchNameSize) return 0;
  return HostApi.fxObjectFind(master, nullptr, search, 0);
}

void auto_setup_pass(kv_obj instance) {
  EffectData *record = record_of(instance);
  if (!record) return;
  HostApi.fxInterfaceUpdate(4, 0);
  kv_obj master = 0;
  HostApi.fxConGetObj(ModuleState.Controls[RoleMaster], &master);
  if (master == 0) {
    HostApi.fxMessageSend(0, "AutoSetup", 0x400, "You have to select a the master object first", 0);
    return;
  }
  char name[MasterNameSize] = {};
  HostApi.fxObjectGetName(master, name, MasterNameSize, 0);
  name[MasterNameSize - 1] = '\0';
  char prefix[RigPrefixSize];
  rig_prefix(name, prefix);
  for (const RigLookup &row : RigLookups) {
    kv_obj found = find_part(master, prefix, row);
    HostApi.fxConSetObj(ModuleState.Controls[row.role], found);
    record->*row.field = found;
  }
  HostApi.fxInterfaceUpdate(4, 0);
  HostApi.fxInterfaceUpdate(4, 0);
}

}  // namespace

void rig_prefix(const char *name, char *prefix) {
  std::memset(prefix, 0, RigPrefixSize);
  int underscore = 0;
  while (underscore < RigPrefixSize - 1 && name[underscore] != '\0' && name[underscore] != '_')
    ++underscore;
  /* Up to and including the underscore; without one, the name and its terminator. */
  int copy = underscore + 1;
  if (copy > RigPrefixSize - 1) copy = RigPrefixSize - 1;
  std::memcpy(prefix, name, static_cast<size_t>(copy));
}

int32_t KV_CALL auto_setup_pressed(int32_t, kv_obj instance, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE) return 0;
  auto_setup_pass(instance);
  if (IsGaitline) auto_setup_pass(instance);
  return 0;
}
