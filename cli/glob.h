// Name patterns of the script language: * matches any run of characters
// (also none), ? any one character, everything else itself.
#ifndef KALVERN_GLOB_H
#define KALVERN_GLOB_H

#include <string_view>

namespace kalvern {

/* Whether text matches pattern as a whole.  Runs in time proportional to
   the pattern's length times the text's, at worst, and with no recursion,
   so a long name or a pattern of many stars cannot hang or overflow. */
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace kalvern

#endif
