// Checks of command-line option values, with messages that name the allowed
// range: "--tolerance: Value nan not in range 0 to 1e+300".  CLI11's own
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

/* A finite decimal number from low to high. */
inline CLI::Validator number_in(double low, double high, const std::string &low_text, const std::string &high_text) {
  std::string range = range_words(low_text, high_text);
  return CLI::Validator(
      [low, high, range](std::string &text) -> std::string {
        const char *begin = text.c_str();
        char *end = nullptr;
        errno = 0;
        double v = std::strtod(begin, &end);
        if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(v) || v < low || v > high)
          return "Value " + text + " not in range " + range;
        return std::string();
      },
      "NUMBER in " + range);
}

/* A whole number from low to high, written in decimal digits only. */
inline CLI::Validator whole_in(uint64_t low, uint64_t high) {
  std::string range = range_words(std::to_string(low), std::to_string(high));
  return CLI::Validator(
      [low, high, range](std::string &text) -> std::string {
        bool digits = !text.empty() && text.size() <= 20;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        uint64_t v = 0;
        if (digits) {
          errno = 0;
          v = std::strtoull(text.c_str(), nullptr, 10);
          digits = errno != ERANGE;
        }
        if (!digits || v < low || v > high) return "Value " + text + " not in range " + range;
        return std::string();
      },
      "INT in " + range);
}

}  // namespace kalvern

#endif
