/* The host side of the walk import's file chooser: the open-file dialog as a
   test or the command line scripts it.

   The plug-in asks the running process for a file through the function
   kvhost_open_file_dialog: the native builds find it by name; on Windows the
   loader points the plug-in's own import of GetOpenFileNameA at the host's
   answer (host/dialog_import.cpp), so the system's dialog never opens.  The
   dialog answers with the queued answers in order, one per call: a path, or
   a cancel.  With nothing queued it is cancelled.  A path that does not fit
   the caller's buffer fails the call, as the system dialog does. */
#ifndef KVHOST_FILE_DIALOG_H
#define KVHOST_FILE_DIALOG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kv_file_dialog.h"

namespace kvh {

/* What one call of the dialog was asked. */
struct DialogRequest {
  uint32_t struct_size = 0;
  bool owner_null = false;
  std::vector<std::string> filter; /* name, pattern, name, pattern, ... */
  uint32_t filter_index = 0;
  uint32_t max_file = 0;
  std::string initial_file;        /* the path buffer's content at the call */
  bool file_title_null = false;
  uint32_t max_file_title = 0;
  std::optional<std::string> initial_dir; /* nullopt: none given */
  std::string title;
  uint32_t flags = 0;
};

/* Queues the user's answer to the next dialog: a path, or nullopt for a cancel. */
void dialog_answer(const std::optional<std::string> &path);
void dialog_cancel();
/* Forgets queued answers and recorded requests. */
void dialog_reset();
/* Every request since the last reset, in order. */
const std::vector<DialogRequest> &dialog_requests();
/* Answers still queued. */
size_t dialog_pending();
/* Calls since the last reset that found no answer queued (and so were cancelled). */
size_t dialog_unanswered();

#if defined(_WIN32)
/* Points the loaded module's imports of comdlg32's GetOpenFileNameA (its
   import address table, by name) at the host's dialog; comdlg32 and every
   other module keep the system's.  The number of slots now answered. */
int answer_dialog_imports(void *module);
/* The function those slots now call. */
void *host_dialog_function();
#endif

}  // namespace kvh

extern "C" {
/* The process's dialog, as the plug-in finds it.  Nonzero: request->file holds the path. */
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
int32_t KV_CALL kvhost_open_file_dialog(ChooserRequest *request);
}

#endif
