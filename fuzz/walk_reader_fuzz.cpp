// The walk file reader alone on any text, without host or plug-in, so it
// runs far more inputs per second than the import through "Add Walk".  The
// text is handed over without the terminator the loader adds, in a buffer
// of exactly its size: a read past its end is caught.  Every part's key
// block is read to its end; what the reader gives back must lie in the text
// and be finite, and a block can never yield more records than its words.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/walk_file.h"

namespace {

// Words of one key record: frame, two, then six channels of thirteen.
constexpr size_t KeyWords = 3 + WalkKeyedChannels * 13;

bool in_text(const SceneText &text, const char *at) {
  return at >= text.data && at <= text.data + text.size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *copy = static_cast<char *>(std::malloc(size ? size : 1));
  if (!copy) std::abort();
  if (size) std::memcpy(copy, data, size);
  SceneText text = {copy, size};

  WalkFile file;
  walk_file_read(&text, &file);
  if (file.has_rest_height ? !std::isfinite(file.rest_height) : file.rest_height != 0.0f) std::abort();
  for (int part = 0; part < WalkPartCount; ++part) {
    if (file.part_at[part] && !in_text(text, file.part_at[part])) std::abort();
    WalkKeys keys = walk_keys_of(&file, part);
    WalkFileKey key;
    size_t records = 0;
    while (walk_next_key(&keys, &key)) {
      ++records;
      if (!in_text(text, keys.cursor.at)) std::abort();
      if (!std::isfinite(key.frame)) std::abort();
      for (float v : key.value)
        if (!std::isfinite(v)) std::abort();
    }
    // n words need at least 2n - 1 characters.
    if (records && 2 * records * KeyWords - 1 > size) std::abort();
    if (walk_next_key(&keys, &key)) std::abort(); // an ended block stays ended
  }
  std::free(copy);
  return 0;
}
