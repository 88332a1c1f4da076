/* The walk file's grammar: a recorded walk cycle in a scene text file, read
   without the host into the root's rest height and, for each of the
   seventeen parts, the key records of its key block.

   Every search runs over the text from its start, as a reader stepping
   through the file word by word from the beginning would, and ends at the
   end of the text at the latest.  Nothing here allocates: key records are
   read one by one from the text as they are asked for. */
#ifndef AMBLER_WALK_FILE_H
#define AMBLER_WALK_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "scene_reader.h"

/* The parts, in the order every import handles them: the root (COG), foot
   left and right, ball left and right, FK toe left and right, hip, chest,
   upper arm, lower arm and hand left, then right, IK toe left and right. */
constexpr int WalkPartCount = 17;

/* Channels a key record carries for the import: position X, Y, Z, then
   heading, pitch, bank. */
constexpr int WalkKeyedChannels = 6;

/* One key record, read in full before the import writes anything of it. */
struct WalkFileKey {
  float frame;
  float value[WalkKeyedChannels];
  int32_t curve[WalkKeyedChannels];
};

/* A walk file read for its parts.  The text stays the caller's and must
   outlive the record. */
struct WalkFile {
  const SceneText *text;
  int has_rest_height;          /* 1 when rest_height was found */
  float rest_height;            /* the root's rest height, 0 when not found */
  const char *part_at[WalkPartCount]; /* just after the part's word, or null: no keys */
};

/* The keys of one part's block still to be read. */
struct WalkKeys {
  SceneCursor cursor;
  int32_t remaining; /* the block's count, never trusted beyond the text */
  int32_t channels;  /* channels per record in the file: 24, 12 or the six read */
};

/* Reads the rest height and finds every part.  The rest height: after the
   first root word ("COGProxy" or "Character_Root"), the first
   "RestChannels", two skipped words, then the number.  A part: the first
   word that matches it, unless an "EndModuleData" comes first; the very
   first word of the file is only tested for a match. */
void walk_file_read(const SceneText *text, WalkFile *file);

/* The part's key block: the first "BeginKeyframe" after the part's word,
   its record count and its channel count.  No keys when the part is
   missing or the block's header is cut short or not numbers. */
WalkKeys walk_keys_of(const WalkFile *file, int part);

/* The next key record of the block: the frame, a number and a word not
   used, six channel records (the value, three words, the curve type, eight
   words), then the remaining channels of a 24- or 12-channel key skipped.
   0 once the count is reached, and from the first record that is cut short
   or holds a word that is not a number on: the keys before it stay good. */
int walk_next_key(WalkKeys *keys, WalkFileKey *key);

/* 1 when a file word names the part: the match name compared on at most its
   first 14 characters, or the rig name exactly. */
int walk_word_matches(const char *word, size_t length, const char *match, const char *rig);

#endif
