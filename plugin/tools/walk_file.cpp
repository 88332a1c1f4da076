/*
 * Extracts walk data from a scene text: a rest height, the place of each body part and that part's
 * keys. walk_file_read comes first and stores only positions in the text; walk_keys_of then opens
 * one part's key block, and walk_next_key decodes one key per call. WalkFile and WalkKeys both
 * point into the text, so it must outlive them. Each WalkKeys has its own cursor, so parts can be
 * read independently.
 */
#include "walk_file.h"

#include <cstdint>
#include <cstring>

namespace {

/* What the file's words are matched against, part by part, and the part's
   rig name in the file. */
struct PartWords {
  const char *match;
  const char *rig;
};

// A row's position is its part number, the same index used for part_at and by walk_keys_of, so
// reordering rows renumbers the parts.
const PartWords Parts[WalkPartCount] = {
    {"COGProxy", "Character_Root"},
    {"FootLeftProxy", "Character_Foot_L"},
    {"FootRightProxy", "Character_Foot_R"},
    {"BallLeftProxy", "Character_IK_ToeBall_L"},
    {"BallRightProxy", "Character_IK_ToeBall_R"},
    {"ToeLeftProxy", "Character_FK_Toe_L"},
    {"ToeRightProxy", "Character_FK_Toe_R"},
    {"HipProxy", "Character_FK_Hip"},
    {"ChestProxy", "Character_FK_Chest"},
    {"UpperArmLeftPr", "Character_FK_UpperArm_L"},
    {"LowerArmLeftPr", "Character_FK_LowerArm_L"},
    {"HandLeftProxy", "Character_FK_Hand_L"},
    {"UpperArmRightPr", "Character_FK_UpperArm_R"},
    {"LowerArmRightPr", "Character_FK_LowerArm_R"},
    {"HandRightProxy", "Character_FK_Hand_R"},
    {"IKToeLeftProxy", "Character_IK_Toe_L"},
    {"IKToeRightProxy", "Character_IK_Toe_R"},
};

// Proxy names of this length or more are compared on their first 14 characters only; see
// walk_word_matches.
constexpr size_t MatchLength = 14;
// Must agree with read_channel, which consumes 1 value, 3 skipped words, 1 curve and 8 skipped
// words: 13 in all.
constexpr int ChannelRecordWords = 13;

// Looks for the first root name, then the first "RestChannels" after it, and takes the third word
// following that. After "RestChannels 0 1 2.5" the height is 2.5. Returns 0 if the text ends early
// or that word is not a number.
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

/* Finds every part in one pass from the start. */
void locate_parts(WalkFile *file) {
  // Counts down as parts are found, so the pass can stop before the end of the text.
  int missing = WalkPartCount;
  for (int part = 0; part < WalkPartCount; ++part) file->part_at[part] = nullptr;

  /* Most words of a scene are numbers: only a word long enough and starting
     like one of the names can match, which spares the comparisons. */
  bool can_start[256] = {};
  // Only the proxy names are measured. The shortest has 8 characters, as in "COGProxy", and every
  // rig name is longer, so the length test below cannot drop a rig name.
  size_t shortest = SIZE_MAX;
  for (int part = 0; part < WalkPartCount; ++part) {
    can_start[static_cast<unsigned char>(Parts[part].match[0])] = true;
    can_start[static_cast<unsigned char>(Parts[part].rig[0])] = true;
    size_t length = std::strlen(Parts[part].match);
    if (length > MatchLength) length = MatchLength;
    if (length < shortest) shortest = length;
  }

  SceneCursor cursor = scene_cursor(file->text);
  SceneWord word;
  bool first = true;
  while (missing > 0 && scene_next_word(&cursor, &word)) {
    // The search ends at this word, and parts not found by then stay null. As the very first word
    // of the text it does not end the search.
    if (!first && word.start[0] == 'E' && scene_word_is(word, "EndModuleData")) return;
    first = false;
    if (word.length < shortest || !can_start[static_cast<unsigned char>(word.start[0])]) continue;
    for (int part = 0; part < WalkPartCount; ++part) {
      // The first occurrence of a part wins; later words with its name are ignored.
      if (file->part_at[part]) continue;
      if (walk_word_matches(word.start, word.length, Parts[part].match, Parts[part].rig)) {
        // The stored position is just past the name, where walk_keys_of resumes reading.
        file->part_at[part] = cursor.at;
        --missing;
      }
    }
  }
}

int read_channel(SceneCursor *cursor, float *value, int32_t *curve) {
  SceneWord word;
  if (!scene_next_word(cursor, &word) || !scene_word_float(word, value)) return 0;
  if (!scene_skip_words(cursor, 3)) return 0;
  if (!scene_next_word(cursor, &word) || !scene_word_int(word, curve)) return 0;
  return scene_skip_words(cursor, 8);
}

int read_key(SceneCursor *cursor, int32_t channels, WalkFileKey *key) {
  SceneWord word;
  if (!scene_next_word(cursor, &word) || !scene_word_float(word, &key->frame)) return 0;
  if (!scene_skip_words(cursor, 2)) return 0;
  for (int c = 0; c < WalkKeyedChannels; ++c)
    if (!read_channel(cursor, &key->value[c], &key->curve[c])) return 0;
  // Steps over the channel records that are not kept, so that the cursor lands on the next key's
  // frame. With 24 channels that is 18 records of 13 words, or 234 words. Counts other than 24 and
  // 12 skip nothing.
  int rest = channels == 24 ? 18 : channels == 12 ? 6 : 0;
  return scene_skip_words(cursor, rest * ChannelRecordWords);
}

}  // namespace

void walk_file_read(const SceneText *text, WalkFile *file) {
  file->text = text;
  file->rest_height = 0.0f;
  file->has_rest_height = find_rest_height(text, &file->rest_height);
  if (!file->has_rest_height) file->rest_height = 0.0f;
  locate_parts(file);
}

// Finds the first "BeginKeyframe" after the part's name and reads the key count and channel count
// behind it. An unknown part, a part not found or an unreadable header gives remaining 0, so
// walk_next_key returns 0 at once.
WalkKeys walk_keys_of(const WalkFile *file, int part) {
  WalkKeys keys = {{nullptr, nullptr}, 0, 0};
  if (part < 0 || part >= WalkPartCount || !file->part_at[part]) return keys;
  SceneCursor cursor = {file->part_at[part], file->text->data + file->text->size};
  SceneWord word;
  bool found = false;
  while (!found && scene_next_word(&cursor, &word)) found = scene_word_is(word, "BeginKeyframe");
  int32_t count = 0, channels = 0;
  if (found && scene_next_word(&cursor, &word) && scene_word_int(word, &count) &&
      scene_next_word(&cursor, &word) && scene_word_int(word, &channels)) {
    keys.cursor = cursor;
    keys.remaining = count;
    keys.channels = channels;
  }
  return keys;
}

int walk_next_key(WalkKeys *keys, WalkFileKey *key) {
  if (keys->remaining <= 0) return 0;
  if (!read_key(&keys->cursor, keys->channels, key)) {
    // After a failed read the cursor may stand in the middle of a key, so the rest of the block is
    // given up. The caller's key may be partly filled by then.
    keys->remaining = 0;
    return 0;
  }
  --keys->remaining;
  return 1;
}

// A short name such as "HipProxy" must match the whole word. "UpperArmRightPr" has 15 characters,
// so any word starting with "UpperArmRightP" matches it. The rig name is always compared whole.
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
