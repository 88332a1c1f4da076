// printf-style formatting into a std::string of any length.
#ifndef KALVERN_TEXT_FORMAT_H
#define KALVERN_TEXT_FORMAT_H

#include <string>

namespace kalvern {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string text_format(const char *format, ...);

}  // namespace kalvern

#endif
