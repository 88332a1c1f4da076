// Checks of command-line option values, with messages that say what is wrong
// and name the allowed range: "--tolerance: Value -1 not in range 0 to
// 1e300", "--frames: 'abc' is not a whole number (1 to 24000)".  CLI11's own
// Range lets a NaN through and reads "-1" into an unsigned number, so the
// text is checked here before it is converted.
#ifndef KALVERN_OPTION_CHECKS_H
#define KALVERN_OPTION_CHECKS_H

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kalvern {

inline std::string range_words(const std::string &low, const std::string &high) { return low + " to " + high; }

/* Whether text is a decimal number as a whole, and its value. */
inline bool read_number(const std::string &text, double *value) {
  const char *begin = text.c_str();
  char *end = nullptr;
  errno = 0;
  *value = std::strtod(begin, &end);
  return !text.empty() && end == begin + text.size();
}

/* A finite decimal number from low to high. */
inline CLI::Validator number_in(double low, double high, const std::string &low_text, const std::string &high_text) {
  std::string range = range_words(low_text, high_text);
  return CLI::Validator(
      [low, high, range](std::string &text) -> std::string {
        double v = 0;
        if (!read_number(text, &v)) return "'" + text + "' is not a number (" + range + ")";
        if (std::isnan(v) || (std::isinf(v) && errno != ERANGE)) return "'" + text + "' is not a finite number (" + range + ")";
        if (!std::isfinite(v) || v < low || v > high) return "Value " + text + " not in range " + range;
        return std::string();
      },
      "NUMBER in " + range);
}

/* A whole number from low to high, written in decimal digits (a sign may lead). */
inline CLI::Validator whole_in(uint64_t low, uint64_t high) {
  std::string range = range_words(std::to_string(low), std::to_string(high));
  return CLI::Validator(
      [low, high, range](std::string &text) -> std::string {
        size_t digits_from = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        bool whole = text.size() > digits_from;
        for (size_t i = digits_from; i < text.size(); ++i) whole = whole && text[i] >= '0' && text[i] <= '9';
        if (!whole) return "'" + text + "' is not a whole number (" + range + ")";
        bool negative = text[0] == '-' && text.find_first_not_of("0", 1) != std::string::npos;
        errno = 0;
        uint64_t v = std::strtoull(text.c_str() + digits_from, nullptr, 10);
        if (negative || errno == ERANGE || v < low || v > high) return "Value " + text + " not in range " + range;
        return std::string();
      },
      "INT in " + range);
}

}  // namespace kalvern

#endif
