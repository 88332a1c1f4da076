// Files the command line reads and writes.  Every output goes through
// write_file_atomic or write_with_atomic, every input through read_file (the
// rooms below it, views/ and mocap/, call host/safe_file.h itself):
// host/safe_file.h says what they guarantee (whole or nothing, no write
// through a link or onto a special file, only regular files read, at most
// kvh::kMaxInputBytes).  A name the user gave (an option, a script's word)
// becomes a path through kvh::path_from_utf8 and a path goes into a message
// through kvh::utf8_of, so that names are UTF-8 on Windows as well.
#ifndef KALVERN_FILES_H
#define KALVERN_FILES_H

#include <filesystem>
#include <functional>
#include <string>

#include "safe_file.h"
#include "utf8_path.h"

namespace kalvern {

using kvh::OutputFile;
using kvh::kMaxInputBytes;

// Writes text to path through a temporary file beside it, renamed into place
// once complete.  false with the reason in error.
bool write_file_atomic(const std::filesystem::path &path, const std::string &text, std::string *error);

// The same for content made by a writer (a picture library's stream, an
// exporter): writer fills out and answers whether it succeeded.
bool write_with_atomic(const std::filesystem::path &path,
                       const std::function<bool(OutputFile &out, std::string *why)> &writer, std::string *error);

// The whole content of a regular file of at most limit bytes; false with the reason in error.
bool read_file(const std::filesystem::path &path, std::string *text, std::string *error,
               uint64_t limit = kMaxInputBytes);

}  // namespace kalvern

#endif
