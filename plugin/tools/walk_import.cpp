/* The walk import.  The chosen file is read into memory once; every search
   then runs over that text from its start, as a reader stepping through the
   file word by word from the beginning would, and ends at the end of the
   text at the latest. */
#include "walk_import.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../data/effect_data.h"
#include "../data/float_value.h"
#include "../frame/host_api.h"
#include "../walk/channels.h"
#include "file_chooser.h"
#include "scene_reader.h"

namespace {

/* One of the seventeen parts, in the order every import handles them. */
struct ProxyRow {
  const char *proxy_name;     /* first walk's proxy, and its record field */
  const char *further_name;   /* a further walk's proxy, formatted with the walk number */
  const char *match;          /* what the file's words are matched against */
  const char *rig;            /* the part's rig name in the file */
  kv_obj EffectData::*proxy;  /* first walk's proxy field */
  kv_obj EffectData::*parent; /* rig object the proxy hangs below */
  int slot_back;              /* a further walk's slot: Walks - slot_back */
};

constexpr int PartCount = 17;

const ProxyRow Rows[PartCount] = {
    {"COGProxy", "COGProxy%d", "COGProxy", "Character_Root", &EffectData::COGProxy, &EffectData::COG, 15},
    {"FootLeftProxy", "FootLeftProxy%d", "FootLeftProxy", "Character_Foot_L", &EffectData::FootLeftProxy, &EffectData::FootL, 14},
    {"FootRightProxy", "FootRightProxy%d", "FootRightProxy", "Character_Foot_R", &EffectData::FootRightProxy, &EffectData::FootR, 13},
    {"BallLeftProxy", "BallLeftProxy%d", "BallLeftProxy", "Character_IK_ToeBall_L", &EffectData::BallLeftProxy, &EffectData::BallL, 12},
    {"BallRightProxy", "BallRightProxy%d", "BallRightProxy", "Character_IK_ToeBall_R", &EffectData::BallRightProxy, &EffectData::BallR, 11},
    {"ToeLeftProxy", "ToeLeftProxy%d", "ToeLeftProxy", "Character_FK_Toe_L", &EffectData::ToeLeftProxy, &EffectData::ToeL, 10},
    {"ToeRightProxy", "ToeRightProxy%d", "ToeRightProxy", "Character_FK_Toe_R", &EffectData::ToeRightProxy, &EffectData::ToeR, 9},
    {"HipProxy", "HipProxy%d", "HipProxy", "Character_FK_Hip", &EffectData::HipProxy, &EffectData::Hip, 8},
    {"ChestProxy", "ChestProxy%d", "ChestProxy", "Character_FK_Chest", &EffectData::ChestProxy, &EffectData::Chest, 7},
    {"UpperArmLeftProxy", "UpperArmLeftProxy%d", "UpperArmLeftPr", "Character_FK_UpperArm_L", &EffectData::UpperArmLeftProxy, &EffectData::UpperArmLeft, 6},
    {"LowerArmLeftProxy", "LowerArmLeftProxy%d", "LowerArmLeftPr", "Character_FK_LowerArm_L", &EffectData::LowerArmLeftProxy, &EffectData::LowerArmLeft, 5},
    {"HandLeftProxy", "HandLeftProxy%d", "HandLeftProxy", "Character_FK_Hand_L", &EffectData::HandLeftProxy, &EffectData::HandLeft, 4},
    {"UpperArmRightProxy", "UpperArmRightProxy%d", "UpperArmRightPr", "Character_FK_UpperArm_R", &EffectData::UpperArmRightProxy, &EffectData::UpperArmRight, 3},
    {"LowerArmRightProxy", "LowerArmRightProxy%d", "LowerArmRightPr", "Character_FK_LowerArm_R", &EffectData::LowerArmRightProxy, &EffectData::LowerArmRight, 2},
    {"HandRightProxy", "HandRightProxy%d", "HandRightProxy", "Character_FK_Hand_R", &EffectData::HandRightProxy, &EffectData::HandRight, 1},
    {"IKToeLeftProxy", "IKToeLeftProxy%d", "IKToeLeftProxy", "Character_IK_Toe_L", &EffectData::IKToeLeftProxy, &EffectData::IKToeLeft, 16},
    {"IKToeRightProxy", "IKToeRightProxy%d", "IKToeRightProxy", "Character_IK_Toe_R", &EffectData::IKToeRightProxy, &EffectData::IKToeRight, 17},
};

constexpr size_t MatchLength = 14;
constexpr int ChannelRecordWords = 13;
constexpr int KeyedChannels = 6;
constexpr size_t NameSize = 120;

const char CancelMessage[] = "You have to select a file to get info from.";

/* What one import works with: the file's text, where each part was found,
   and the numbers every part's keys are formed with. */
struct ImportFile {
  SceneText text;
  const char *part_at[PartCount]; /* just after the part's word, or null: no keys */
  float rest_height;
  double size_factor;
  double sign;
};

/* One key record, read in full before anything is written. */
struct KeyRecord {
  float frame;
  float value[KeyedChannels];
  int32_t curve[KeyedChannels];
};

void message(const char *title, const char *text) {
  HostApi.fxMessageSend(0, title, 0x400, text, 0);
}

double channel_at(kv_obj object, int32_t selector, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(object, selector, frame, &value, KV_SETUP_FLAG);
  return value;
}

/* The root rest height: after the first root word, the first "RestChannels",
   two skipped words, then the number.  0 when the text ends first or the
   word is not a number. */
int find_rest_height(const SceneText *text, float *height) {
  SceneCursor cursor = scene_cursor(text);
  SceneWord word;
  for (;;) {
    if (!scene_next_word(&cursor, &word)) return 0;
    if (scene_word_is(word, "COGProxy") || scene_word_is(word, "Character_Root")) break;
  }
  for (;;) {
    if (!scene_next_word(&cursor, &word)) return 0;
    if (scene_word_is(word, "RestChannels")) break;
  }
  if (!scene_skip_words(&cursor, 2)) return 0;
  if (!scene_next_word(&cursor, &word)) return 0;
  return scene_word_float(word, height);
}

/* Finds every part in one pass from the start: the first word that matches
   it, unless an "EndModuleData" comes first.  The very first word of the
   file is only tested for a match. */
void locate_parts(ImportFile *file) {
  int missing = PartCount;
  for (int part = 0; part < PartCount; ++part) file->part_at[part] = nullptr;

  /* Most words of a scene are numbers: only a word long enough and starting
     like one of the names can match, which spares the comparisons. */
  bool can_start[256] = {};
  size_t shortest = SIZE_MAX;
  for (int part = 0; part < PartCount; ++part) {
    can_start[static_cast<unsigned char>(Rows[part].match[0])] = true;
    can_start[static_cast<unsigned char>(Rows[part].rig[0])] = true;
    size_t length = std::strlen(Rows[part].match);
    if (length > MatchLength) length = MatchLength;
    if (length < shortest) shortest = length;
  }

  SceneCursor cursor = scene_cursor(&file->text);
  SceneWord word;
  bool first = true;
  while (missing > 0 && scene_next_word(&cursor, &word)) {
    if (!first && word.start[0] == 'E' && scene_word_is(word, "EndModuleData")) return;
    first = false;
    if (word.length < shortest || !can_start[static_cast<unsigned char>(word.start[0])]) continue;
    for (int part = 0; part < PartCount; ++part) {
      if (file->part_at[part]) continue;
      if (walk_word_matches(word.start, word.length, Rows[part].match, Rows[part].rig)) {
        file->part_at[part] = cursor.at;
        --missing;
      }
    }
  }
}

/* One channel record: the value, three words, the curve type, eight words. */
int read_channel(SceneCursor *cursor, float *value, int32_t *curve) {
  SceneWord word;
  if (!scene_next_word(cursor, &word) || !scene_word_float(word, value)) return 0;
  if (!scene_skip_words(cursor, 3)) return 0;
  if (!scene_next_word(cursor, &word) || !scene_word_int(word, curve)) return 0;
  return scene_skip_words(cursor, 8);
}

/* One key record: the frame, a number and a word not used, six channel
   records, then the remaining channels of a 24- or 12-channel key skipped.
   0 when the record is cut short or a number in it is not a number. */
int read_key(SceneCursor *cursor, int32_t channels, KeyRecord *key) {
  SceneWord word;
  if (!scene_next_word(cursor, &word) || !scene_word_float(word, &key->frame)) return 0;
  if (!scene_skip_words(cursor, 2)) return 0;
  for (int c = 0; c < KeyedChannels; ++c)
    if (!read_channel(cursor, &key->value[c], &key->curve[c])) return 0;
  int rest = channels == 24 ? 18 : channels == 12 ? 6 : 0;
  return scene_skip_words(cursor, rest * ChannelRecordWords);
}

/* 1 when every value rounds to a finite 32-bit float. */
int fits_float(const double *value) {
  for (int c = 0; c < KeyedChannels; ++c)
    if (!(std::fabs(value[c]) <= FLT_MAX)) return 0;
  return 1;
}

/* Keys one proxy from its part's key block.  The keys read before a record
   that is cut short or damaged stay; nothing of that record is written. */
void import_object(const ImportFile *file, int part, kv_obj proxy) {
  const double frame = HostApi.fxFrameCalcGet();
  kv_obj parent = HostApi.fxObjectParent(proxy, 0);
  double ph = channel_at(parent, 3, frame);
  double pp = channel_at(parent, 4, frame);
  double pb = channel_at(parent, 5, frame);
  double rest = part == 0 ? file->rest_height : 0.0;

  /* A part the file lacks (no word of it before "EndModuleData"): the
     import of this proxy stops here, and its channels keep the end
     behaviour they had. */
  const char *at = file->part_at[part];
  if (!at) return;
  SceneCursor cursor = {at, file->text.data + file->text.size};
  SceneWord word;
  bool found = false;
  while (!found && scene_next_word(&cursor, &word)) found = scene_word_is(word, "BeginKeyframe");
  int32_t count = 0, channels = 0;
  if (found && scene_next_word(&cursor, &word) && scene_word_int(word, &count) &&
      scene_next_word(&cursor, &word) && scene_word_int(word, &channels)) {
    /* The count is not trusted: records are read while the text holds them. */
    for (int32_t k = 0; k < count; ++k) {
      KeyRecord key;
      if (!read_key(&cursor, channels, &key)) break;
      double value[KeyedChannels];
      value[0] = key.value[0] * file->size_factor;
      value[1] = (key.value[1] - rest) * file->size_factor;
      value[2] = (key.value[2] * file->sign) * file->size_factor;
      value[3] = key.value[3] - ph;
      value[4] = key.value[4] - pp;
      value[5] = key.value[5] - pb;
      /* A tiny rest height scales a value beyond any float: such a record
         is damaged like a cut one, and no key is written from it. */
      if (!fits_float(value)) break;
      for (int c = 0; c < KeyedChannels; ++c) value[c] = rounded_to_float(value[c]);
      HostApi.fxKeyEditBegin(0, proxy, 0);
      int32_t handle = 0;
      HostApi.fxKeyCreate(proxy, key.frame, &handle, 0);
      for (int c = 0; c < KeyedChannels; ++c) HostApi.fxKeyChannelsSet(proxy, handle, c, &value[c], 0);
      /* The proxy was born with a key at frame 0 that the walk does not have. */
      if (k == 0 && key.frame != 0.0f) HostApi.fxKeyDelete(proxy, 0, 0);
      for (int c = 0; c < KeyedChannels; ++c) HostApi.fxKeyCurveSet(proxy, handle, c, key.curve[c], 0);
      HostApi.fxKeyEditEnd(0, proxy, 0);
    }
  }

  HostApi.fxKeyEditBegin(0, proxy, 0);
  for (int c = 0; c < KeyedChannels; ++c) HostApi.fxChannelEndSet(proxy, c, 2, 0);
  HostApi.fxKeyEditEnd(0, proxy, 0);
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
  if (!scene_text_load(&file->text, path)) {
    std::snprintf(text, sizeof text, "The file %s could not be read.", path);
    message("Error", text);
    return 0;
  }
  if (!find_rest_height(&file->text, &file->rest_height) || file->rest_height == 0.0f) {
    std::snprintf(text, sizeof text,
                  "The file %s holds no rest height of its root (Character_Root or COGProxy), "
                  "so its walk cannot be scaled to this character.",
                  path);
    message("Error", text);
    scene_text_release(&file->text);
    return 0;
  }
  file->size_factor = rig_height / file->rest_height;
  locate_parts(file);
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
  HostApi.fxChannelsGet(foot, SelectorPosition, frame, position, KV_SETUP_FLAG);
  HostApi.fxChannelsGet(foot, SelectorRotation, frame, rotation, KV_SETUP_FLAG);
  HostApi.fxChannelsSet(parent, SelectorPosition, position, KV_SETUP_FLAG);
  HostApi.fxChannelsSet(parent, SelectorRotation, rotation, KV_SETUP_FLAG);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorPosition, position, 0);
  HostApi.fxKeyChannelsSet(parent, 0, SelectorRotation, rotation, 0);
  HostApi.fxChannelsSet(foot, SelectorPosition, zero, KV_SETUP_FLAG);
  HostApi.fxChannelsSet(foot, SelectorRotation, zero, KV_SETUP_FLAG);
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
  import_object(file, 0, r->COGProxy);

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
      import_object(file, part, proxy);
    }
    r->FootL = left_parent;
    r->FootR = right_parent;
  }

  for (int part = 3; part < PartCount; ++part) {
    kv_obj proxy = make_proxy(Rows[part].proxy_name, r->*Rows[part].parent);
    r->*Rows[part].proxy = proxy;
    HostApi.fxGroupMemberAdd(group, proxy, &member, 0);
    import_object(file, part, proxy);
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

  /* The walk's body stands a third of the first step behind its start. */
  kv_obj first_step = r->Footsteps ? HostApi.fxObjectChild(r->Footsteps, 0) : 0;
  if (first_step) {
    double reach = HostApi.RelativeTo(r->Footsteps, first_step, 2);
    double z = 0.0;
    HostApi.fxKeyChannelsGet(r->COG, 0, 2, &z, 0);
    z -= reach / 3.0;
    HostApi.fxKeyChannelsSet(r->COG, 0, 2, &z, 0);
  }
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
    import_object(file, part, made[part]);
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

}  // namespace

void walk_name_of(const char *path, char *name) {
  name[0] = '\0';
  size_t length = 0;
  while (length < 250 && path[length] != '\0') ++length;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  if (length - start <= 4) return;
  size_t keep = length - start - 4;
  if (keep > WalkNameSize - 1) keep = WalkNameSize - 1;
  std::memcpy(name, path + start, keep);
  name[keep] = '\0';
}

int walk_word_matches(const char *word, size_t length, const char *match, const char *rig) {
  SceneWord w = {word, length};
  size_t match_length = std::strlen(match);
  if (match_length < MatchLength) {
    if (scene_word_is(w, match)) return 1;
  } else if (scene_word_starts(w, match, MatchLength)) {
    return 1;
  }
  return scene_word_is(w, rig);
}

int32_t KV_CALL add_walk_pressed(int32_t, kv_obj instance, void *, uint64_t event) {
  if (event != KV_EVENT_CHANGE) return 0;
  EffectData *r = record_of(instance);
  if (!r) return 0;
  ImportFile file;
  std::memset(&file, 0, sizeof file);
  file.sign = r->Direction == 1 ? 1.0 : -1.0;
  double rig_height = channel_at(r->COG, 1, 0.0) - channel_at(r->FootL, 1, 0.0);
  if (r->Walks < 2)
    first_import(r, &file, rig_height);
  else
    further_import(r, &file, rig_height);
  return 0;
}
