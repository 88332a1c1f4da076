// Files the command line writes: whole or not at all.
#ifndef KALVERN_FILES_H
#define KALVERN_FILES_H

#include <filesystem>
#include <functional>
#include <string>

namespace kalvern {

// Writes text to path through a temporary file beside it, renamed into place
// once complete, so a failed write never leaves a half-written file.  false
// with the reason in error.
bool write_file_atomic(const std::filesystem::path &path, const std::string &text, std::string *error);

// The same for a file made by a writer that takes a path (a picture library):
// writer writes the temporary file and answers whether it succeeded.
bool write_with_atomic(const std::filesystem::path &path,
                       const std::function<bool(const std::filesystem::path &tmp, std::string *error)> &writer,
                       std::string *error);

// The whole content of a file; false with the reason in error.
bool read_file(const std::filesystem::path &path, std::string *text, std::string *error);

}  // namespace kalvern

#endif
