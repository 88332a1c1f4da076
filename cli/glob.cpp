#include "glob.h"

namespace kalvern {

/* Matches greedily left to right.  On a mismatch only the last star seen
   needs to take one more character: an earlier star's choices can never
   help once a later star has matched, because that later star can absorb
   whatever the earlier one would have.  So there is one place to back up
   to, and each step moves forward in the text or in that star's start. */
bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kalvern
