/* Reading and writing the files of the host and the command line safely.

   Reading: only regular files (a FIFO, a device or a folder is refused at
   once, without waiting for a FIFO's writer), at most kMaxInputBytes, read
   in bounded steps so a file that grows while it is read cannot run away.

   Writing: the content goes to a new temporary file beside the target, made
   with exclusive create under an unpredictable name (a name planted there
   beforehand, a symbolic link included, is never opened), then renamed over
   the target.  The target must be a regular file or nothing: a symbolic
   link, a FIFO, a device or a folder there is refused and left as it is.  On
   any failure the temporary file is removed and the target is untouched.
   A write beyond the process's file-size limit fails with its reason rather
   than ending the process.  The temporary files that runs killed while they
   wrote the same target left beside it (".NAME.<16 hex digits>.tmp") are
   removed first; a temporary file a live writer still holds is never
   touched, nor anything else.  A rewritten file keeps the permissions of
   the one it replaces, without the set-user and set-group bits.

   Names are std::filesystem paths; utf8_path.h turns UTF-8 text into them. */
#ifndef KVHOST_SAFE_FILE_H
#define KVHOST_SAFE_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kvh {

/* The largest file any reader takes: far above any scene, script or CSV
   made by hand or by the tools (the largest demo recording is a few tens of
   megabytes). */
constexpr uint64_t kMaxInputBytes = uint64_t{512} << 20;

/* The whole content of the regular file at path (a symbolic link to one is
   followed); false with the reason in error. */
bool read_regular_file(const std::filesystem::path &path, std::string *text, std::string *error,
                       uint64_t limit = kMaxInputBytes);

/* The open temporary file a content writer fills. */
class OutputFile {
 public:
  /* Appends size bytes; false (and the write fails) when they cannot be written. */
  bool write(const void *data, size_t size);
  bool write(const std::string &text) { return write(text.data(), text.size()); }

 private:
  friend bool write_file_safely(const std::filesystem::path &,
                                const std::function<bool(OutputFile &, std::string *)> &, std::string *);
  explicit OutputFile(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
  bool failed_ = false;
  std::string why_;
};

/* Makes a write beyond the file-size limit (ulimit -f) fail with EFBIG
   instead of ending the process with SIGXFSZ, unless the program handles
   that signal itself.  The writers below call it; a program may call it
   first thing.  Nothing on Windows. */
void ignore_file_size_signal();

/* Writes path through a temporary file that content fills; content answers
   whether it succeeded (with its reason in why).  Makes missing folders of
   path.  false with the reason in error, naming path. */
bool write_file_safely(const std::filesystem::path &path,
                       const std::function<bool(OutputFile &out, std::string *why)> &content, std::string *error);
/* The same for a text. */
bool write_text_safely(const std::filesystem::path &path, const std::string &text, std::string *error);

}  // namespace kvh

#endif
