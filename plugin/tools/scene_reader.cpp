#include "scene_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

/* White space as the C library's scanners see it in the "C" locale. */
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* Reads an open stream in bounded chunks, growing the buffer as the text
   arrives: nothing the stream says of its own length (ftell gives a folder
   a length of LLONG_MAX on some systems) decides an allocation. */
int read_stream(FILE *file, SceneText *text) {
  const size_t chunk = size_t{1} << 16;
  size_t capacity = chunk;
  size_t size = 0;
  char *data = static_cast<char *>(std::malloc(capacity + 1));
  if (!data) return 0;
  for (;;) {
    if (capacity - size < chunk) {
      size_t grown_capacity = capacity * 2;
      if (grown_capacity > SceneTextMaxBytes + chunk) grown_capacity = SceneTextMaxBytes + chunk;
      char *grown = static_cast<char *>(std::realloc(data, grown_capacity + 1));
      if (!grown) {
        std::free(data);
        return 0;
      }
      data = grown;
      capacity = grown_capacity;
    }
    size_t got = std::fread(data + size, 1, chunk, file);
    size += got;
    if (size > SceneTextMaxBytes) {
      std::free(data);
      return 0;
    }
    if (got < chunk) break;
  }
  if (std::ferror(file)) {
    std::free(data);
    return 0;
  }
  data[size] = '\0';
  text->data = data;
  text->size = size;
  return 1;
}

/* Whether path names a regular file (or a link to one) of at most
   SceneTextMaxBytes: only such a file is opened, since a FIFO would block the
   open and a device or a folder is no walk.  On Windows the library may turn
   a name outside ASCII into another file name than fopen does, so a name it
   cannot find or convert is left to fopen (the chunked read bounds it). */
bool regular_and_small(const char *path) {
#if defined(_WIN32)
  const bool unknown_passes = true;
#else
  const bool unknown_passes = false;
#endif
  try {
    std::error_code ec;
    std::filesystem::path where(path);
    std::filesystem::file_status status = std::filesystem::status(where, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return unknown_passes;
    if (status.type() != std::filesystem::file_type::regular) return false;
    uintmax_t length = std::filesystem::file_size(where, ec);
    return !ec && length <= SceneTextMaxBytes;
  } catch (...) {
    return unknown_passes;
  }
}

}  // namespace

int scene_text_load(SceneText *text, const char *path) {
  text->data = nullptr;
  text->size = 0;
  if (!path) return 0;
  if (!regular_and_small(path)) return 0;
  FILE *file = std::fopen(path, "r");
  if (!file) return 0;
  int ok = read_stream(file, text);
  std::fclose(file);
  return ok;
}

void scene_text_release(SceneText *text) {
  std::free(text->data);
  text->data = nullptr;
  text->size = 0;
}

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
  std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last) return 0;
  *value = parsed;
  return 1;
}
