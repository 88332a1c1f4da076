/*
 * Splits two CSV texts into lines and the lines into fields, then walks both in step until the
 * first pair that disagrees. Shape comes before content: the line counts are compared first, then
 * the field counts of each line, so one index serves both sides. Two fields that both parse as
 * numbers are held to the tolerance; otherwise they must match as text. A mismatch returns at
 * once, with same still false and rows still 0.
 */
#include "compare.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kalvern {
namespace {

// The number must take up the whole field: "1.5x" is text, and so is an empty field.
bool as_number(const std::string &s, double *v) {
  if (s.empty()) return false;
  char *end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

}  // namespace

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    // A final newline leaves pos at the size and adds no empty line: "a\n" gives one line, "a\n\n"
    // two.
    pos = end + 1;
  }
  return out;
}

std::vector<std::string> fields_of(const std::string &line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') out.back() += line[++i];
    else if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

Comparison compare_csv(const std::string &a, const std::string &b, double tolerance) {
  Comparison c;
  std::vector<std::string> la = lines_of(a), lb = lines_of(b);
  if (la.size() != lb.size()) {
    c.first_difference = std::to_string(la.size()) + " lines against " + std::to_string(lb.size());
    return c;
  }
  for (size_t i = 0; i < la.size(); ++i) {
    std::vector<std::string> fa = fields_of(la[i]), fb = fields_of(lb[i]);
    std::string where = "line " + std::to_string(i + 1);
    if (fa.size() != fb.size()) {
      c.first_difference = where + ": " + std::to_string(fa.size()) + " fields against " + std::to_string(fb.size());
      return c;
    }
    for (size_t j = 0; j < fa.size(); ++j) {
      double x, y;
      if (as_number(fa[j], &x) && as_number(fb[j], &y)) {
        /* the same infinity, or NaN against NaN, is no difference */
        if (x == y || (std::isnan(x) && std::isnan(y))) continue;
        double d = std::fabs(x - y);
        // Written negated so that a NaN difference, from a number against NaN, counts as beyond
        // the tolerance.
        if (!(d <= tolerance)) {
          c.first_difference = where + ", field " + std::to_string(j + 1) + ": " + fa[j] + " against " + fb[j];
          return c;
        }
        if (d > c.largest_difference) c.largest_difference = d;
      } else if (fa[j] != fb[j]) {
        c.first_difference = where + ", field " + std::to_string(j + 1) + ": \"" + fa[j] + "\" against \"" + fb[j] + "\"";
        return c;
      }
    }
  }
  // The first line is taken as the header and is not counted.
  c.rows = la.empty() ? 0 : la.size() - 1;
  c.same = true;
  return c;
}

}  // namespace kalvern
