#include "safe_file.h"

#include "utf8_path.h"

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
#include <signal.h>
#include <sys/file.h>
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
  return utf8_of(path) + " is larger than " + mebibytes(limit) + ", the most a file read here may hold";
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

/* The temporary files of a target are ".NAME.<16 hex digits>.tmp" beside
   it, NAME the target's name cut to 64 characters. */
constexpr size_t kTempNameMax = 64;
constexpr size_t kTempHexDigits = 16;

fs::path::string_type temp_prefix(const fs::path &path) {
  fs::path::string_type base = path.filename().native().substr(0, kTempNameMax);
  fs::path::string_type prefix(1, '.');
  prefix += base;
  prefix += '.';
  return prefix;
}

fs::path temp_name_beside(const fs::path &path) {
  fs::path name(temp_prefix(path));
  name += unpredictable_suffix() + ".tmp";
  return path.parent_path() / name;
}

/* Whether name is one of the temporary names of the target whose prefix is given. */
bool is_temp_name(const fs::path::string_type &name, const fs::path::string_type &prefix) {
  static const fs::path::string_type tail = fs::path(".tmp").native();
  if (name.size() != prefix.size() + kTempHexDigits + tail.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + kTempHexDigits; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}

bool ensure_folder(const fs::path &path, std::string *error) {
  fs::path dir = path.parent_path();
  if (dir.empty()) return true;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    if (error) *error = "cannot make the folder " + utf8_of(dir) + (ec ? ": " + ec.message() : "");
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

/* A temporary file another process still writes is open without sharing,
   so it cannot be opened here; one a killed run left is opened, checked to
   be a plain file, and deleted when the handle closes. */
void remove_if_left_behind(const fs::path &name) {
  HANDLE h = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
    FILE_DISPOSITION_INFO dispose = {TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
  }
  CloseHandle(h);
}

/* Renames the open temporary file over target through its own handle, so
   that no other writer's clean-up can take it between the close and the
   rename.  false with GetLastError set when it cannot. */
bool rename_open_file(HANDLE h, const fs::path &target) {
  std::error_code ec;
  std::wstring full = fs::absolute(target, ec).native();
  if (ec) full = target.native();
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (full.size() + 1) * sizeof(wchar_t));
  FILE_RENAME_INFO *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, full.c_str(), (full.size() + 1) * sizeof(wchar_t));
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

#else

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

/* A temporary file another process still writes is locked by it (the lock
   goes with the process, however it ends); one a killed run left is
   unlocked, and is deleted when it is a plain file of this user and still
   the file at its name. */
void remove_if_left_behind(const fs::path &name) {
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino)
    unlink(name.c_str());
  close(fd);
}

#endif

/* Removes the temporary files of target that earlier runs, killed while
   they wrote it, left beside it: only names of exactly that form, and
   only files no live writer holds. */
void remove_leftovers(const fs::path &target) {
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::path::string_type prefix = temp_prefix(target);
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path &entry = it->path();
    if (is_temp_name(entry.filename().native(), prefix)) remove_if_left_behind(entry);
  }
}

}  // namespace

void ignore_file_size_signal() {
#if !defined(_WIN32)
  /* Only while nobody handles the signal: a program's own handler stays. */
  struct sigaction now;
  if (sigaction(SIGXFSZ, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

bool read_regular_file(const fs::path &path, std::string *text, std::string *error, uint64_t limit) {
  text->clear();
  auto refuse = [&](const std::string &why) {
    if (error) *error = why;
    text->clear();
    return false;
  };
#if defined(_WIN32)
  std::error_code ec;
  if (fs::is_directory(path, ec)) return refuse(utf8_of(path) + " is a folder");
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return refuse("cannot open " + utf8_of(path) + ": " + last_error_text());
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  if (GetFileType(h) != FILE_TYPE_DISK) return refuse(utf8_of(path) + " is not a regular file");
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) > limit) return refuse(too_large(path, limit));
  std::vector<char> step(kReadStep);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, step.data(), static_cast<DWORD>(step.size()), &got, nullptr))
      return refuse("cannot read " + utf8_of(path) + ": " + last_error_text());
    if (got == 0) break;
    if (text->size() + got > limit) return refuse(too_large(path, limit));
    text->append(step.data(), got);
  }
  return true;
#else
  /* O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below. */
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("cannot open " + utf8_of(path) + ": " + errno_text(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse("cannot read " + utf8_of(path) + ": " + errno_text(errno));
  if (S_ISDIR(st.st_mode)) return refuse(utf8_of(path) + " is a folder");
  if (S_ISFIFO(st.st_mode)) return refuse(utf8_of(path) + " is a FIFO, not a regular file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return refuse(utf8_of(path) + " is a device, not a regular file");
  if (!S_ISREG(st.st_mode)) return refuse(utf8_of(path) + " is not a regular file");
  if (static_cast<uint64_t>(st.st_size) > limit) return refuse(too_large(path, limit));
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  text->reserve(static_cast<size_t>(st.st_size));
  std::vector<char> step(kReadStep);
  for (;;) {
    ssize_t got = read(fd, step.data(), step.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse("cannot read " + utf8_of(path) + ": " + errno_text(errno));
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
    if (error) *error = "cannot write " + utf8_of(path) + (why.empty() ? "" : ": " + why);
    return false;
  };
  ignore_file_size_signal();
  if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
    return refuse("that is not a file name");
  if (!ensure_folder(path, error)) return false;
  std::string why = not_replaceable(path);
  if (!why.empty()) return refuse(why);
  remove_leftovers(path);
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();

  /* A fresh name that nothing stands at: exclusive create, and never
     through a link.  The file stays open (and, on Linux, locked) until it
     is renamed, which tells other writers' clean-up that it is in use. */
  fs::path tmp;
  intptr_t handle = 0;
#if !defined(_WIN32)
  int lock = -1;
#endif
  for (int attempt = 0;; ++attempt) {
    tmp = temp_name_beside(path);
#if defined(_WIN32)
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle = reinterpret_cast<intptr_t>(h);
      break;
    }
    bool taken = GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS;
    if (!taken || attempt >= 16) return refuse("cannot make a file in " + utf8_of(dir) + ": " + last_error_text());
#else
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#if defined(O_NOFOLLOW)
    flags |= O_NOFOLLOW;
#endif
    int fd = open(tmp.c_str(), flags, 0666);
    if (fd >= 0) {
      /* Locked at once; should a clean-up have taken the name before the
         lock, this file is no longer at it and another name is made. */
      struct stat held, named;
      bool ours = flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && lstat(tmp.c_str(), &named) == 0 &&
                  held.st_dev == named.st_dev && held.st_ino == named.st_ino;
      lock = ours ? dup(fd) : -1;
      if (lock < 0) {
        close(fd);
        if (attempt >= 16) return refuse("cannot make a file in " + utf8_of(dir) + ": it was taken away each time");
        continue;
      }
      /* A replaced file keeps its permissions, so a private file stays
         private; never its set-user or set-group bits, which would make a
         program of whatever was written. */
      struct stat old;
      if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 0777);
      handle = fd;
      break;
    }
    int e = errno;
    if (e != EEXIST || attempt >= 16) return refuse("cannot make a file in " + utf8_of(dir) + ": " + errno_text(e));
#endif
  }

  OutputFile out(handle);
  std::string content_why;
  bool ok = content(out, &content_why);
  /* The write's own reason comes first: it is what the user can mend. */
  if (out.failed_) content_why = "the write failed: " + out.why_;
  if (out.failed_) ok = false;
  std::error_code ec;
#if defined(_WIN32)
  HANDLE h = as_handle(handle);
  if (ok) {
    /* Checked again just before the rename, which replaces a name and never
       writes through a link standing there. */
    why = not_replaceable(path);
    if (why.empty() && !rename_open_file(h, path)) {
      /* A system that cannot rename an open file: closed, then moved. */
      CloseHandle(h);
      h = INVALID_HANDLE_VALUE;
      if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        why = "the file cannot be replaced: " + last_error_text();
    }
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok || !why.empty()) {
    fs::remove(tmp, ec);
    return refuse(ok ? why : content_why);
  }
#else
  if (close(static_cast<int>(handle)) != 0 && ok) {
    ok = false;
    content_why = "the write failed: " + errno_text(errno);
  }
  if (ok) {
    /* Checked again just before the rename, which replaces a name and never
       writes through a link standing there. */
    why = not_replaceable(path);
    if (why.empty() && std::rename(tmp.c_str(), path.c_str()) != 0)
      why = "the file cannot be replaced: " + errno_text(errno);
  }
  if (!ok || !why.empty()) fs::remove(tmp, ec);
  close(lock);
  if (!ok) return refuse(content_why);
  if (!why.empty()) return refuse(why);
#endif
  return true;
}

bool write_text_safely(const fs::path &path, const std::string &text, std::string *error) {
  return write_file_safely(path, [&](OutputFile &out, std::string *) { return out.write(text); }, error);
}

}  // namespace kvh
