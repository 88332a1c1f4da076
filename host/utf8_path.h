/* File names as the host and the command line hold them: UTF-8 text in a
   std::string, on every platform.

   On Linux a path is its bytes.  On Windows the standard library would read
   the bytes of a narrow string one by one as characters (so "ü" in UTF-8
   became "Ã¼"), and give back a name outside that range not at all: every
   name that comes from a user, a script or a message goes through these two
   instead of path(std::string) and path.string(). */
#ifndef KVHOST_UTF8_PATH_H
#define KVHOST_UTF8_PATH_H

#include <filesystem>
#include <string>
#include <string_view>

namespace kvh {

/* The path the UTF-8 text names.  Bytes that are not UTF-8 are taken one
   by one, as before; never throws. */
std::filesystem::path path_from_utf8(std::string_view text);

/* The path as UTF-8 text, for messages and for handing on; never throws. */
std::string utf8_of(const std::filesystem::path &path);

}  // namespace kvh

#endif
