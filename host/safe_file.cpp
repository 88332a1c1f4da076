#include "safe_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvh {
namespace fs = std::filesystem;

namespace {

/* Reads go in steps of this size: no request is larger, whatever the file says of itself. */
constexpr size_t kReadStep = size_t{1} << 20;

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string too_large(const fs::path &path, uint64_t limit) {
  return path.string() + " is larger than " + mebibytes(limit) + ", the most a file read here may hold";
}

/* 16 hex digits no other process can guess: the system's randomness mixed
   with the clock and a counter (some C++ libraries' random_device is a
   fixed sequence). */
std::string unpredictable_suffix() {
  static std::atomic<uint64_t> counter{0};
  uint64_t x = 0;
  try {
    std::random_device rd;
    x = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  } catch (...) {
  }
  x ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  x ^= (++counter) * 0x9E3779B97F4A7C15ull;
  x ^= reinterpret_cast<uintptr_t>(&x);
  /* splitmix64's finaliser spreads every input bit over the result */
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  char buf[17];
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) buf[i] = digits[(x >> (4 * i)) & 15];
  buf[16] = '\0';
  return buf;
}

fs::path temp_name_beside(const fs::path &path) {
  std::string base = path.filename().string().substr(0, 64);
  return path.parent_path() / ("." + base + "." + unpredictable_suffix() + ".tmp");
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

/* Why what stands at path may not be replaced by a written file; "" when it
   is a regular file or nothing.  A symbolic link is not followed. */
std::string not_replaceable(const fs::path &path) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return "";
  switch (st.type()) {
    case fs::file_type::symlink:
      return "it is a symbolic link (links are not written through: name the file it leads to)";
    case fs::file_type::directory: return "it is a folder";
    case fs::file_type::fifo: return "it is a FIFO, not a regular file";
    case fs::file_type::character:
    case fs::file_type::block: return "it is a device, not a regular file";
    default: return "it is not a regular file";
  }
}

#if defined(_WIN32)

HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string last_error_text() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

#else

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

#endif

}  // namespace

bool read_regular_file(const fs::path &path, std::string *text, std::string *error, uint64_t limit) {
  text->clear();
  auto refuse = [&](const std::string &why) {
    if (error) *error = why;
    text->clear();
    return false;
  };
#if defined(_WIN32)
  std::error_code ec;
  if (fs::is_directory(path, ec)) return refuse(path.string() + " is a folder");
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return refuse("cannot open " + path.string() + ": " + last_error_text());
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  if (GetFileType(h) != FILE_TYPE_DISK) return refuse(path.string() + " is not a regular file");
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) > limit) return refuse(too_large(path, limit));
  std::vector<char> step(kReadStep);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, step.data(), static_cast<DWORD>(step.size()), &got, nullptr))
      return refuse("cannot read " + path.string() + ": " + last_error_text());
    if (got == 0) break;
    if (text->size() + got > limit) return refuse(too_large(path, limit));
    text->append(step.data(), got);
  }
  return true;
#else
  /* O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below. */
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("cannot open " + path.string() + ": " + errno_text(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse("cannot read " + path.string() + ": " + errno_text(errno));
  if (S_ISDIR(st.st_mode)) return refuse(path.string() + " is a folder");
  if (S_ISFIFO(st.st_mode)) return refuse(path.string() + " is a FIFO, not a regular file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return refuse(path.string() + " is a device, not a regular file");
  if (!S_ISREG(st.st_mode)) return refuse(path.string() + " is not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limit) return refuse(too_large(path, limit));
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  text->reserve(static_cast<size_t>(st.st_size));
  std::vector<char> step(kReadStep);
  for (;;) {
    ssize_t got = read(fd, step.data(), step.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse("cannot read " + path.string() + ": " + errno_text(errno));
    if (got == 0) break;
    if (text->size() + static_cast<size_t>(got) > limit) return refuse(too_large(path, limit));
    text->append(step.data(), static_cast<size_t>(got));
  }
  return true;
#endif
}

bool OutputFile::write(const void *data, size_t size) {
  if (failed_) return false;
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
#if defined(_WIN32)
    DWORD chunk = static_cast<DWORD>(size < kReadStep ? size : kReadStep), put = 0;
    if (!WriteFile(as_handle(handle_), p, chunk, &put, nullptr) || put == 0) {
      why_ = last_error_text();
      failed_ = true;
      return false;
    }
#else
    ssize_t put = ::write(static_cast<int>(handle_), p, size < kReadStep ? size : kReadStep);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      why_ = put < 0 ? errno_text(errno) : "nothing was written";
      failed_ = true;
      return false;
    }
#endif
    p += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool write_file_safely(const fs::path &path, const std::function<bool(OutputFile &, std::string *)> &content,
                       std::string *error) {
  auto refuse = [&](const std::string &why) {
    if (error) *error = "cannot write " + path.string() + (why.empty() ? "" : ": " + why);
    return false;
  };
  if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
    return refuse("that is not a file name");
  if (!ensure_folder(path, error)) return false;
  std::string why = not_replaceable(path);
  if (!why.empty()) return refuse(why);

  /* A fresh name that nothing stands at: exclusive create, and never through a link. */
  fs::path tmp;
  intptr_t handle = 0;
  for (int attempt = 0;; ++attempt) {
    tmp = temp_name_beside(path);
#if defined(_WIN32)
    HANDLE h = CreateFileW(tmp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<intptr_t>(h);
      break;
    }
    bool taken = GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS;
    if (!taken || attempt >= 16) return refuse("cannot make a file in " + path.parent_path().string() + ": " + last_error_text());
#else
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#if defined(O_NOFOLLOW)
    flags |= O_NOFOLLOW;
#endif
    int fd = open(tmp.c_str(), flags, 0666);
    if (fd >= 0) {
      /* A replaced file keeps its permissions: a private file stays private. */
      struct stat old;
      if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
      handle = fd;
      break;
    }
    int e = errno;
    if (e != EEXIST || attempt >= 16) {
      fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
      return refuse("cannot make a file in " + dir.string() + ": " + errno_text(e));
    }
#endif
  }

  OutputFile out(handle);
  std::string content_why;
  bool ok = content(out, &content_why);
  if (out.failed_ && content_why.empty()) content_why = "the write failed: " + out.why_;
  if (out.failed_) ok = false;
#if defined(_WIN32)
  if (!CloseHandle(as_handle(handle)) && ok) {
    ok = false;
    content_why = "the write failed: " + last_error_text();
  }
#else
  if (close(static_cast<int>(handle)) != 0 && ok) {
    ok = false;
    content_why = "the write failed: " + errno_text(errno);
  }
#endif
  std::error_code ec;
  if (!ok) {
    fs::remove(tmp, ec);
    return refuse(content_why);
  }
  /* Checked again just before the rename; the rename itself replaces a name
     and never writes through a link standing there. */
  why = not_replaceable(path);
  if (why.empty()) {
#if defined(_WIN32)
    if (!MoveFileExW(tmp.wstring().c_str(), path.wstring().c_str(), MOVEFILE_REPLACE_EXISTING))
      why = "the file cannot be replaced: " + last_error_text();
#else
    if (std::rename(tmp.c_str(), path.c_str()) != 0) why = "the file cannot be replaced: " + errno_text(errno);
#endif
  }
  if (!why.empty()) {
    fs::remove(tmp, ec);
    return refuse(why);
  }
  return true;
}

bool write_text_safely(const fs::path &path, const std::string &text, std::string *error) {
  return write_file_safely(path, [&](OutputFile &out, std::string *) { return out.write(text); }, error);
}

}  // namespace kvh
