/* The walk import: the chosen file read once into memory, then the proxies
   and the parents of the feet built below the rig, each proxy keyed from its
   part of the file. */
#include "walk_import.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../data/effect_data.h"
#include "../frame/host_api.h"
#include "../walk/channels.h"
#include "file_chooser.h"
#include "scene_reader.h"
#include "walk_file.h"
#include "walk_keys.h"
#include "walk_source.h"

namespace {

/* One of the seventeen parts, in the walk file's order of parts. */
struct ProxyRow {
  const char *proxy_name;     /* first walk's proxy, and its record field */
  const char *further_name;   /* a further walk's proxy, formatted with the walk number */
  kv_obj EffectData::*proxy;  /* first walk's proxy field */
  kv_obj EffectData::*parent; /* rig object the proxy hangs below */
  int slot_back;              /* a further walk's slot: Walks - slot_back */
};

constexpr int PartCount = WalkPartCount;

const ProxyRow Rows[PartCount] = {
    {"COGProxy", "COGProxy%d", &EffectData::COGProxy, &EffectData::COG, 15},
    {"FootLeftProxy", "FootLeftProxy%d", &EffectData::FootLeftProxy, &EffectData::FootL, 14},
    {"FootRightProxy", "FootRightProxy%d", &EffectData::FootRightProxy, &EffectData::FootR, 13},
    {"BallLeftProxy", "BallLeftProxy%d", &EffectData::BallLeftProxy, &EffectData::BallL, 12},
    {"BallRightProxy", "BallRightProxy%d", &EffectData::BallRightProxy, &EffectData::BallR, 11},
    {"ToeLeftProxy", "ToeLeftProxy%d", &EffectData::ToeLeftProxy, &EffectData::ToeL, 10},
    {"ToeRightProxy", "ToeRightProxy%d", &EffectData::ToeRightProxy, &EffectData::ToeR, 9},
    {"HipProxy", "HipProxy%d", &EffectData::HipProxy, &EffectData::Hip, 8},
    {"ChestProxy", "ChestProxy%d", &EffectData::ChestProxy, &EffectData::Chest, 7},
    {"UpperArmLeftProxy", "UpperArmLeftProxy%d", &EffectData::UpperArmLeftProxy, &EffectData::UpperArmLeft, 6},
    {"LowerArmLeftProxy", "LowerArmLeftProxy%d", &EffectData::LowerArmLeftProxy, &EffectData::LowerArmLeft, 5},
    {"HandLeftProxy", "HandLeftProxy%d", &EffectData::HandLeftProxy, &EffectData::HandLeft, 4},
    {"UpperArmRightProxy", "UpperArmRightProxy%d", &EffectData::UpperArmRightProxy, &EffectData::UpperArmRight, 3},
    {"LowerArmRightProxy", "LowerArmRightProxy%d", &EffectData::LowerArmRightProxy, &EffectData::LowerArmRight, 2},
    {"HandRightProxy", "HandRightProxy%d", &EffectData::HandRightProxy, &EffectData::HandRight, 1},
    {"IKToeLeftProxy", "IKToeLeftProxy%d", &EffectData::IKToeLeftProxy, &EffectData::IKToeLeft, 16},
    {"IKToeRightProxy", "IKToeRightProxy%d", &EffectData::IKToeRightProxy, &EffectData::IKToeRight, 17},
};

constexpr size_t NameSize = 120;

const char CancelMessage[] = "You have to select a file to get info from.";

/* What one import works with: the file's text, read for its parts, and the
   numbers every part's keys are formed with. */
struct ImportFile {
  SceneText text;
  WalkFile walk;
  WalkScale scale;
};

void message(const char *title, const char *text) {
  HostApi.fxMessageSend(0, title, 0x400, text, 0);
}

double channel_at(kv_obj object, int32_t selector, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(object, selector, frame, &value, ChannelFlagsSetup);
  return value;
}

/* Runs the chooser and reads the chosen file.  0, after telling the user,
   when there is no file or its walk cannot be scaled to the rig; the
   import then makes no proxy. */
int open_walk(ImportFile *file, double rig_height, char *path) {
  if (!choose_file(path)) {
    message("FileDialog", CancelMessage);
    return 0;
  }
  char text[CHOOSER_PATH_SIZE + 160];
  WalkSourceError why = WalkSourceRead;
  if (!scene_text_load(&file->text, path, &why)) {
    std::snprintf(text, sizeof text, "The file %s could not be read.\n%s", path, walk_source_reason(why));
    message("Error", text);
    return 0;
  }
  walk_file_read(&file->text, &file->walk);
  if (!file->walk.has_rest_height || file->walk.rest_height == 0.0f) {
    std::snprintf(text, sizeof text,
                  "The file %s holds no rest height of its root (Character_Root or COGProxy), "
                  "so its walk cannot be scaled to this character.",
                  path);
    message("Error", text);
    scene_text_release(&file->text);
    return 0;
  }
  file->scale.size_factor = rig_height / file->walk.rest_height;
  return 1;
}

kv_obj make_proxy(const char *name, kv_obj parent) {
  kv_obj proxy = HostApi.fxToolCreate("Null", name, 0, 0);
  HostApi.fxObjectSetParent(proxy, parent, 0);
  return proxy;
}

/* Hands a foot's placement to a new parent null: the parent takes the
   foot's position and rotation, the foot is set and keyed to zero below it. */
void hand_foot_to_parent(EffectData *r, kv_obj foot, kv_obj parent, double frame) {
  static const double zero[3] = {0.0, 0.0, 0.0};
  double position[3] = {0.0, 0.0, 0.0};
  double rotation[3] = {0.0, 0.0, 0.0};
  HostApi.fxChannelsGet(foot, SelectorPosition, frame, position, ChannelFlagsSetup);
  HostApi.fxChannelsGet(foot, SelectorRotation, frame, rotation, ChannelFlagsSetup);
  HostApi.fxChannelsSet(parent, SelectorPosition, position, ChannelFlagsSetup);
  HostApi.fxChannelsSet(parent, SelectorRotation, rotation, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorPosition, position, 0);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorRotation, rotation, 0);
  HostApi.fxChannelsSet(foot, SelectorPosition, zero, ChannelFlagsSetup);
  HostApi.fxChannelsSet(foot, SelectorRotation, zero, ChannelFlagsSetup);
  HostApi.fxKeyChannelsSet(foot, 0, SelectorPosition, zero, 0);
  HostApi.fxKeyChannelsSet(foot, 0, SelectorRotation, zero, 0);
  HostApi.fxObjectSetParent(parent, r->Master, 0);
  HostApi.fxObjectSetParent(foot, parent, 0);
}

void first_import(EffectData *r, ImportFile *file, double rig_height) {
  char master[NameSize] = "";
  HostApi.fxObjectGetName(r->Master, master, sizeof master, 0);
  master[sizeof master - 1] = '\0';
  char group_name[NameSize + 16];
  std::snprintf(group_name, sizeof group_name, "%s_Ambler", master);
  int32_t group = HostApi.fxGroupCreate(group_name, 0);
  int32_t member = 0;

  char path[CHOOSER_PATH_SIZE];
  if (!open_walk(file, rig_height, path)) return;

  r->COGProxy = HostApi.fxToolCreate("Null", "COGProxy", 0, 0);
  HostApi.fxObjectDrawModeSet(r->COGProxy, "NONE", 0);
  HostApi.fxObjectSetParent(r->COGProxy, r->COG, 0);
  HostApi.fxGroupMemberAdd(group, r->COGProxy, &member, 0);
  key_walk_proxy(&file->walk, 0, r->COGProxy, file->scale);

  kv_obj left_parent = HostApi.fxToolCreate("Null", "FootLeftParent", 0, 0);
  kv_obj right_parent = HostApi.fxToolCreate("Null", "FootRightParent", 0, 0);
  HostApi.fxObjectDrawModeSet(left_parent, "NONE", 0);
  HostApi.fxObjectDrawModeSet(right_parent, "NONE", 0);
  const double frame = HostApi.fxFrameCalcGet();
  hand_foot_to_parent(r, r->FootL, left_parent, frame);
  hand_foot_to_parent(r, r->FootR, right_parent, frame);

  if (r->FootLeftProxy == 0) {
    for (int part = 1; part <= 2; ++part) {
      kv_obj proxy = make_proxy(Rows[part].proxy_name, r->*Rows[part].parent);
      r->*Rows[part].proxy = proxy;
      HostApi.fxGroupMemberAdd(group, proxy, &member, 0);
      key_walk_proxy(&file->walk, part, proxy, file->scale);
    }
    r->FootL = left_parent;
    r->FootR = right_parent;
  }

  for (int part = 3; part < PartCount; ++part) {
    kv_obj proxy = make_proxy(Rows[part].proxy_name, r->*Rows[part].parent);
    r->*Rows[part].proxy = proxy;
    HostApi.fxGroupMemberAdd(group, proxy, &member, 0);
    key_walk_proxy(&file->walk, part, proxy, file->scale);
  }

  /* Sixteen of the group's members are hidden; the host's member order
     decides which one stays drawn. */
  kv_obj shown = 0;
  HostApi.fxGroupMemberFirst(group, &shown, 0);
  for (int i = 0; i < 16 && shown != 0; ++i) {
    HostApi.fxObjectDrawModeSet(shown, "NONE", 0);
    kv_obj next = 0;
    HostApi.fxGroupMemberNext(group, shown, &next, 0);
    shown = next;
  }

  r->Walks = 2;
  objlist_release(walks_of(r));

  if (r->WalksSlider == 0) r->WalksSlider = HostApi.fxToolCreate("Slider", "Walks", 0, 0);
  char walk[WalkNameSize];
  walk_name_of(path, walk);
  HostApi.fxChannelSetup(r->WalksSlider, walk, 0, 0, 1.0, 0.0, 0.0, 0);
  HostApi.fxChannelSetup(r->WalksSlider, "xscale", 6, 0, 0.0, 0.0, 0.0, 0);
  HostApi.fxChannelSetup(r->WalksSlider, "yscale", 7, 0, 0.0, 0.0, 0.0, 0);
  HostApi.fxChannelSetup(r->WalksSlider, "zscale", 8, 0, 0.0, 0.0, 0.0, 0);

  /* The COG keeps its own place under the Master.  The Master already walks
     the midpoints between the feet, so the walk's body stands over them as
     it is; moving it along its own Z by a share of the first marker's
     offset put it behind the feet, or ahead of them for markers laid the
     other way, by a third of a stride. */
  scene_text_release(&file->text);
}

void further_import(EffectData *r, ImportFile *file, double rig_height) {
  char path[CHOOSER_PATH_SIZE];
  if (!open_walk(file, rig_height, path)) return;

  r->Walks += 17;
  ObjList *walks = walks_of(r);
  if (r->Walks == 19)
    objlist_make(walks, r->Walks);
  else
    objlist_grow(walks, r->Walks);
  const int32_t n = r->Walks / 17;

  kv_obj made[PartCount];
  for (int part = 0; part < PartCount; ++part) {
    char name[64];
    std::snprintf(name, sizeof name, Rows[part].further_name, static_cast<int>(n));
    made[part] = make_proxy(name, r->*Rows[part].parent);
    objlist_set(walks, r->Walks - Rows[part].slot_back, made[part]);
    key_walk_proxy(&file->walk, part, made[part], file->scale);
  }
  for (int back = 1; back <= PartCount; ++back)
    for (int part = 0; part < PartCount; ++part)
      if (Rows[part].slot_back == back) HostApi.fxObjectDrawModeSet(made[part], "NONE", 0);

  char walk[WalkNameSize];
  walk_name_of(path, walk);
  HostApi.fxChannelSetup(r->WalksSlider, walk, n, 0, 0.0, 0.0, 0.0, 0);
  /* The slider holds twelve weights; a walk past them is imported all the
     same but takes no part in the mix, which the user should know. */
  if (n >= SliderChannelCount) {
    char text[CHOOSER_PATH_SIZE + 200];
    std::snprintf(text, sizeof text,
                  "Only twelve walks are mixed: the walk %s (walk %d) has no weight on the "
                  "Walks slider and is not mixed.",
                  walk[0] ? walk : path, static_cast<int>(n + 1));
    message("Error", text);
  }
  scene_text_release(&file->text);
}

/* Whether the length bytes at text are well-formed UTF-8 (a name in the
   Windows code pages seldom is, unless it is plain ASCII). */
bool is_utf8(const char *text, size_t length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  for (size_t i = 0; i < length;) {
    unsigned char c = p[i];
    size_t more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    if (more == 9 || (more == 1 && c < 0xC2) || more > length - i - 1) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

void walk_name_of(const char *path, char *name) {
  name[0] = '\0';
  size_t length = 0;
  while (length < 250 && path[length] != '\0') ++length;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  if (length - start <= 4) return;
  size_t whole = length - start - 4;
  size_t keep = whole < WalkNameSize - 1 ? whole : WalkNameSize - 1;
  /* A UTF-8 name is cut between its characters, never inside one. */
  if (keep < whole && is_utf8(path + start, whole))
    while (keep > 0 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80) --keep;
  std::memcpy(name, path + start, keep);
  name[keep] = '\0';
}

int32_t KV_CALL add_walk_pressed(int32_t, kv_obj instance, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE) return 0;
  EffectData *r = record_of(instance);
  if (!r) return 0;
  ImportFile file;
  std::memset(&file, 0, sizeof file);
  file.scale.sign = r->Direction == 1 ? 1.0 : -1.0;
  double rig_height = channel_at(r->COG, 1, 0.0) - channel_at(r->FootL, 1, 0.0);
  if (r->Walks < 2)
    first_import(r, &file, rig_height);
  else
    further_import(r, &file, rig_height);
  return 0;
}
