/*
 * Formats printf-style text in two passes, measuring and then writing.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>

namespace kalvern {

std::string text_format(const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // The extra byte holds vsnprintf's terminator: "abc" needs 4, then shrinks to 3.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace kalvern
