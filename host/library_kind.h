/* What a library file is built for, read from its header: so that a
   plug-in of the wrong kind is named as such instead of by the system
   loader's error code alone. */
#ifndef KVHOST_LIBRARY_KIND_H
#define KVHOST_LIBRARY_KIND_H

#include <filesystem>
#include <string>

namespace kvh {

/* "a 32-bit Windows DLL", "a 64-bit Windows DLL", "a 64-bit Linux shared
   library", ... for the file at path; "" when its header is of no kind
   known here or it cannot be read. */
std::string library_kind(const std::filesystem::path &path);

/* The same words for the program running now. */
std::string this_program_kind();

/* Why the library at path cannot be loaded here when its kind is not this
   program's ("it is a 32-bit Windows DLL, and this program is 64-bit: ..."),
   or "" when the kinds agree or are unknown. */
std::string library_kind_mismatch(const std::filesystem::path &path);

}  // namespace kvh

#endif
