/*
 * Reports pictures as unavailable and fails a request to draw one.
 */
#include "picture.h"
namespace kalvern {
bool pictures_available() { return false; }
bool draw_picture(const Trace &, const std::filesystem::path &, bool, std::string *e) { *e = "x"; return false; }
}
