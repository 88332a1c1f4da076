// Compares two CSV files of played frames, number by number within a tolerance.
#ifndef KALVERN_COMPARE_H
#define KALVERN_COMPARE_H

#include <string>
#include <vector>

namespace kalvern {

struct Comparison {
  bool same = false;
  size_t rows = 0;
  double largest_difference = 0;
  std::string first_difference; /* where they differ beyond the tolerance, or in shape */
};

/* A text's lines (without their line ends), and a CSV line's fields (quotes taken off, "" read as "). */
std::vector<std::string> lines_of(const std::string &text);
std::vector<std::string> fields_of(const std::string &line);

Comparison compare_csv(const std::string &a, const std::string &b, double tolerance);

}  // namespace kalvern

#endif
