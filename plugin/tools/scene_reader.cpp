/*
 * Splits text in memory into words and turns single words into numbers. A cursor from scene_cursor
 * is moved forward by scene_next_word, which scene_skip_words also uses; the remaining functions
 * judge one word without touching the cursor. Words point into the text, so they are valid only as
 * long as its buffer is.
 */
#include "scene_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

/* White space as the C library's scanners see it in the "C" locale. */
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Null data gives a cursor with both ends null, so the first read reports the end of the text.
SceneCursor scene_cursor(const SceneText *text) {
  SceneCursor cursor;
  cursor.at = text->data;
  cursor.end = text->data ? text->data + text->size : nullptr;
  return cursor;
}

int scene_next_word(SceneCursor *cursor, SceneWord *word) {
  const char *p = cursor->at;
  const char *end = cursor->end;
  while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
  const char *start = p;
  while (p < end && !is_space(static_cast<unsigned char>(*p))) ++p;
  cursor->at = p;
  word->start = start;
  word->length = static_cast<size_t>(p - start);
  return word->length != 0;
}

int scene_skip_words(SceneCursor *cursor, int count) {
  SceneWord word;
  for (int i = 0; i < count; ++i)
    if (!scene_next_word(cursor, &word)) return 0;
  return 1;
}

int scene_word_is(SceneWord word, const char *name) {
  size_t length = std::strlen(name);
  // Lengths are compared first, which keeps memcmp inside both strings; words have no terminator.
  return word.length == length && std::memcmp(word.start, name, length) == 0;
}

int scene_word_starts(SceneWord word, const char *prefix, size_t prefix_length) {
  return word.length >= prefix_length && std::memcmp(word.start, prefix, prefix_length) == 0;
}

int scene_word_float(SceneWord word, float *value) {
  if (word.length == 0 || word.length > SceneWordMax) return 0;
  const char *first = word.start;
  const char *last = word.start + word.length;
  float parsed = 0.0f;
  // from_chars ignores the locale and accepts no leading plus sign. "1.5x" fails because parsing
  // stops before last; value is then left untouched.
  std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return 0;
  *value = parsed;
  return 1;
}

int scene_word_int(SceneWord word, int32_t *value) {
  if (word.length == 0 || word.length > SceneWordMax) return 0;
  const char *first = word.start;
  const char *last = word.start + word.length;
  int32_t parsed = 0;
  // "12" gives 12, but "12.0" fails because parsing stops at the point.
  std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last) return 0;
  *value = parsed;
  return 1;
}
