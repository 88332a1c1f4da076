/*
 * Forwards the command line's file reads and writes to the kvh helpers, adding no checks: path,
 * limit and error pointer pass through unchanged, and the helper's answer is returned as it is.
 */
#include "files.h"

namespace kalvern {

bool write_with_atomic(const std::filesystem::path &path,
                       const std::function<bool(OutputFile &out, std::string *why)> &writer, std::string *error) {
  return kvh::write_file_safely(path, writer, error);
}

bool write_file_atomic(const std::filesystem::path &path, const std::string &text, std::string *error) {
  return kvh::write_text_safely(path, text, error);
}

bool read_file(const std::filesystem::path &path, std::string *text, std::string *error, uint64_t limit) {
  return kvh::read_regular_file(path, text, error, limit);
}

}  // namespace kalvern
