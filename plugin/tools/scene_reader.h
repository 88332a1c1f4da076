/* The word scanner of the walk import: a scene text file read into memory
   once, then taken apart into words separated by white space.

   Words are ranges of the text, never copied, so a word of any length is
   safe.  A word longer than SceneWordMax characters is still one word (it
   can match nothing the import looks for) and is never a number. */
#ifndef AMBLER_SCENE_READER_H
#define AMBLER_SCENE_READER_H

#include <stddef.h>
#include <stdint.h>

/* Longest word the scanner treats as a number or compares to a name: the
   import's word buffer of 100 characters, terminator included. */
constexpr size_t SceneWordMax = 99;

/* The whole file, as its bytes (walk_source.h reads it).  data is heap
   memory owned by the record; size excludes the terminator the loader adds. */
struct SceneText {
  char *data;
  size_t size;
};

/* One word: a range of the text. */
struct SceneWord {
  const char *start;
  size_t length;
};

/* A position in the text; words are read from here on. */
struct SceneCursor {
  const char *at;
  const char *end;
};

/* A cursor at the start of the text. */
SceneCursor scene_cursor(const SceneText *text);

/* The next word after the cursor, advancing it past the word.  0 at the end
   of the text, where word is left empty. */
int scene_next_word(SceneCursor *cursor, SceneWord *word);

/* Skips count words; 0 when the text ends first. */
int scene_skip_words(SceneCursor *cursor, int count);

/* 1 when the word is exactly name. */
int scene_word_is(SceneWord word, const char *name);

/* 1 when the word starts with prefix (prefix_length characters of it). */
int scene_word_starts(SceneWord word, const char *prefix, size_t prefix_length);

/* The whole word as a finite number rounded to a 32-bit float; 0 when it is
   not one (no digits, trailing characters, out of range, infinite or NaN). */
int scene_word_float(SceneWord word, float *value);

/* The whole word as a 32-bit integer; 0 when it is not one. */
int scene_word_int(SceneWord word, int32_t *value);

#endif
