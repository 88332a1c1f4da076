#include "files.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kalvern {
namespace fs = std::filesystem;

namespace {

// A name beside the target that no other write of this process uses.
fs::path temp_beside(const fs::path &path) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".part" + std::to_string(++counter);
  return tmp;
}

bool ensure_folder(const fs::path &path, std::string *error) {
  fs::path dir = path.parent_path();
  if (dir.empty()) return true;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    if (error) *error = "cannot make the folder " + dir.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

bool put_in_place(const fs::path &tmp, const fs::path &path, std::string *error) {
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    if (error) *error = "cannot write " + path.string() + ": the file cannot be replaced";
    return false;
  }
  return true;
}

}  // namespace

bool write_with_atomic(const fs::path &path,
                       const std::function<bool(const fs::path &tmp, std::string *error)> &writer,
                       std::string *error) {
  if (!ensure_folder(path, error)) return false;
  if (fs::is_directory(path)) {
    if (error) *error = "cannot write " + path.string() + ": it is a folder";
    return false;
  }
  fs::path tmp = temp_beside(path);
  std::string why;
  if (!writer(tmp, &why)) {
    std::error_code ec;
    fs::remove(tmp, ec);
    if (error) *error = "cannot write " + path.string() + (why.empty() ? "" : ": " + why);
    return false;
  }
  return put_in_place(tmp, path, error);
}

bool write_file_atomic(const fs::path &path, const std::string &text, std::string *error) {
  return write_with_atomic(
      path,
      [&](const fs::path &tmp, std::string *why) {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
          *why = "the file cannot be opened";
          return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
          *why = "the write failed";
          return false;
        }
        return true;
      },
      error);
}

bool read_file(const fs::path &path, std::string *text, std::string *error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    if (error) *error = path.string() + " is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path.string();
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace kalvern
