/*
 * Converts between UTF-8 text and filesystem paths: on Windows each direction tries UTF-8 first,
 * then the narrow conversion; elsewhere the bytes pass unchanged.
 */
#include "utf8_path.h"

namespace kvh {
namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view text) {
#if defined(_WIN32)
  try {
    return fs::path(std::u8string(reinterpret_cast<const char8_t *>(text.data()), text.size()));
  } catch (...) {
  }
  try {
    return fs::path(std::string(text));
  } catch (...) {
  }
  // Both conversions threw, so the caller gets an empty path to deal with.
  return fs::path();
#else
  return fs::path(std::string(text));
#endif
}

std::string utf8_of(const fs::path &path) {
#if defined(_WIN32)
  try {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (...) {
  }
  try {
    return path.string();
  } catch (...) {
  }
  return "?";
#else
  return path.string();
#endif
}

}  // namespace kvh
