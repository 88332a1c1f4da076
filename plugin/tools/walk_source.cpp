#include "walk_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

/* The open file; reads go through read_some of the platform. */
#if defined(_WIN32)
typedef HANDLE SourceHandle;
#else
typedef int SourceHandle;
#endif

/* Up to size bytes into buffer: the count, 0 at the end, -1 on an error. */
long long read_some(SourceHandle file, char *buffer, size_t size) {
#if defined(_WIN32)
  DWORD got = 0;
  if (!ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  return got;
#else
  for (;;) {
    ssize_t got = read(file, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
#endif
}

/* Reads the open file in bounded chunks, growing the buffer as the bytes
   arrive: nothing the file says of its own length decides an allocation,
   and a file that grows while it is read stops at the limit. */
WalkSourceError read_all(SourceHandle file, SceneText *text) {
  const size_t chunk = size_t{1} << 16;
  size_t capacity = chunk;
  size_t size = 0;
  char *data = static_cast<char *>(std::malloc(capacity + 1));
  if (!data) return WalkSourceNoMemory;
  for (;;) {
    if (capacity - size < chunk) {
      size_t grown_capacity = capacity * 2;
      if (grown_capacity > SceneTextMaxBytes + chunk) grown_capacity = SceneTextMaxBytes + chunk;
      char *grown = static_cast<char *>(std::realloc(data, grown_capacity + 1));
      if (!grown) {
        std::free(data);
        return WalkSourceNoMemory;
      }
      data = grown;
      capacity = grown_capacity;
    }
    long long got = read_some(file, data + size, chunk);
    if (got < 0) {
      std::free(data);
      return WalkSourceUnreadable;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
    if (size > SceneTextMaxBytes) {
      std::free(data);
      return WalkSourceTooLarge;
    }
  }
  data[size] = '\0';
  text->data = data;
  text->size = size;
  return WalkSourceRead;
}

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/* 1 when the length characters at name are word, in any case. */
int same_letters(const char *name, size_t length, const char *word) {
  if (std::strlen(word) != length) return 0;
  for (size_t i = 0; i < length; ++i)
    if (upper(name[i]) != word[i]) return 0;
  return 1;
}

/* A port's number: a digit, or one of the superscripts one to three that
   Windows also takes, as Windows-1252 or UTF-8 bytes. */
int port_number(const char *p, size_t length) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  if (length == 1) return (u[0] >= '0' && u[0] <= '9') || u[0] == 0xB9 || u[0] == 0xB2 || u[0] == 0xB3;
  return length == 2 && u[0] == 0xC2 && (u[1] == 0xB9 || u[1] == 0xB2 || u[1] == 0xB3);
}

#if defined(_WIN32)

WalkSourceError open_failure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return WalkSourceMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return WalkSourceDenied;
    case ERROR_PIPE_BUSY: return WalkSourcePipe;
    default: return WalkSourceUnreadable;
  }
}

WalkSourceError load(SceneText *text, const char *path) {
  if (walk_source_is_device_name(path)) return WalkSourceDevice;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return WalkSourceFolder;
  /* Opening asks nothing of what stands at the name (a pipe's server, a
     port's line); only reading could wait, and only a file on disk is read. */
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return open_failure(GetLastError());
  WalkSourceError why = WalkSourceRead;
  BY_HANDLE_FILE_INFORMATION info;
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      if (!GetFileInformationByHandle(file, &info)) why = WalkSourceUnreadable;
      else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) why = WalkSourceFolder;
      else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > SceneTextMaxBytes) why = WalkSourceTooLarge;
      break;
    case FILE_TYPE_PIPE: why = WalkSourcePipe; break;
    case FILE_TYPE_CHAR: why = WalkSourceDevice; break;
    default: why = WalkSourceNotRegular; break;
  }
  if (why == WalkSourceRead) why = read_all(file, text);
  CloseHandle(file);
  return why;
}

#else

WalkSourceError kind_of(mode_t mode) {
  if (S_ISREG(mode)) return WalkSourceRead;
  if (S_ISDIR(mode)) return WalkSourceFolder;
  if (S_ISFIFO(mode)) return WalkSourcePipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return WalkSourceDevice;
  return WalkSourceNotRegular;
}

WalkSourceError open_failure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return WalkSourceMissing;
    case EACCES:
    case EPERM: return WalkSourceDenied;
    default: return WalkSourceUnreadable;
  }
}

WalkSourceError load(SceneText *text, const char *path) {
  /* What stands at the name is not opened unless it is a regular file: a
     device may act on an open.  The open itself cannot wait (O_NONBLOCK: a
     FIFO without a writer), and the open file is asked again, since the
     name may have changed hands in between. */
  struct stat status;
  if (stat(path, &status) != 0) return open_failure(errno);
  WalkSourceError why = kind_of(status.st_mode);
  if (why != WalkSourceRead) return why;
  int file = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return open_failure(errno);
  if (fstat(file, &status) != 0) why = WalkSourceUnreadable;
  else why = kind_of(status.st_mode);
  if (why == WalkSourceRead && static_cast<uint64_t>(status.st_size) > SceneTextMaxBytes) why = WalkSourceTooLarge;
  if (why == WalkSourceRead) why = read_all(file, text);
  close(file);
  return why;
}

#endif

}  // namespace

int scene_text_load(SceneText *text, const char *path, WalkSourceError *why) {
  text->data = nullptr;
  text->size = 0;
  WalkSourceError result = path && path[0] ? load(text, path) : WalkSourceMissing;
  if (result != WalkSourceRead) {
    std::free(text->data);
    text->data = nullptr;
    text->size = 0;
  }
  if (why) *why = result;
  return result == WalkSourceRead;
}

void scene_text_release(SceneText *text) {
  std::free(text->data);
  text->data = nullptr;
  text->size = 0;
}

const char *walk_source_reason(WalkSourceError why) {
  switch (why) {
    case WalkSourceRead: return "";
    case WalkSourceMissing: return "It does not exist.";
    case WalkSourceFolder: return "It is a folder, not a file.";
    case WalkSourcePipe: return "It is a FIFO or pipe, not a regular file.";
    case WalkSourceDevice: return "It is a device, not a regular file.";
    case WalkSourceNotRegular: return "It is not a regular file.";
    case WalkSourceTooLarge: return "It is larger than 256 MiB, more than any walk file holds.";
    case WalkSourceDenied: return "It may not be read (permission denied).";
    case WalkSourceUnreadable: return "It cannot be opened or read.";
    case WalkSourceNoMemory: return "There is not enough memory to read it.";
  }
  return "It cannot be read.";
}

int walk_source_is_device_name(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) name = p + 1;
  /* The device is named by what comes before an extension or a colon. */
  size_t length = 0;
  while (name[length] && name[length] != '.' && name[length] != ':') ++length;
  while (length > 0 && name[length - 1] == ' ') --length;
  if (same_letters(name, length, "CON") || same_letters(name, length, "PRN") ||
      same_letters(name, length, "AUX") || same_letters(name, length, "NUL") ||
      same_letters(name, length, "CONIN$") || same_letters(name, length, "CONOUT$"))
    return 1;
  return length >= 4 && (same_letters(name, 3, "COM") || same_letters(name, 3, "LPT")) &&
         port_number(name + 3, length - 3);
}
