/*
 * Asks the user for a file through an open-file dialog and leaves the chosen path in the caller's
 * buffer. Windows builds call GetOpenFileNameA directly; other builds look up CHOOSER_ENTRY_NAME
 * among the loaded symbols at run time and pass it a matching ChooserRequest. Both start in the
 * current directory if it fits the buffer, and succeed only when a non-empty path comes back.
 */
#include "file_chooser.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <commdlg.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// Label and pattern each end in a null; the literal's own terminator adds the second null that
// closes the list.
const char ChooserFilter[] = "All Files\0*.*\0";
const char ChooserTitle[] = "Open a file";

}  // namespace

#if defined(_WIN32)

int choose_file(char *path) {
  path[0] = '\0';
  char folder[CHOOSER_PATH_SIZE];
  /* A folder longer than the buffer is not written; the dialog then starts
     in its own default folder. */
  DWORD length = GetCurrentDirectoryA(CHOOSER_PATH_SIZE, folder);
  bool have_folder = length > 0 && length < CHOOSER_PATH_SIZE;

  OPENFILENAMEA request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = sizeof request;
  request.hwndOwner = nullptr;
  request.lpstrFilter = ChooserFilter;
  request.lpstrFile = path;
  request.nMaxFile = CHOOSER_PATH_SIZE;
  request.lpstrFileTitle = nullptr;
  request.lpstrInitialDir = have_folder ? folder : nullptr;
  request.lpstrTitle = ChooserTitle;
  request.Flags = OFN_EXPLORER;
  request.nFilterIndex = 0;
  int chosen = GetOpenFileNameA(&request) != 0;
  path[CHOOSER_PATH_SIZE - 1] = '\0';
  if (!chosen) path[0] = '\0';
  return chosen && path[0] != '\0';
}

#else

int choose_file(char *path) {
  path[0] = '\0';
  char folder[CHOOSER_PATH_SIZE];
  bool have_folder = getcwd(folder, sizeof folder) != nullptr;

  void *entry = dlsym(RTLD_DEFAULT, CHOOSER_ENTRY_NAME);
  // With no such entry in the process this looks like a cancel: 0 and an empty path.
  if (!entry) return 0;
  chooser_entry_fn dialog;
  // Copies the bytes because dlsym returns an object pointer, which C++ need not let us cast to a
  // function pointer.
  std::memcpy(&dialog, &entry, sizeof dialog);

  ChooserRequest request;
  std::memset(&request, 0, sizeof request);
  request.structSize = sizeof request;
  request.owner = nullptr;
  request.filter = ChooserFilter;
  request.filterIndex = 0;
  request.file = path;
  request.maxFile = CHOOSER_PATH_SIZE;
  request.fileTitle = nullptr;
  request.maxFileTitle = 0;
  request.initialDir = have_folder ? folder : nullptr;
  request.title = ChooserTitle;
  request.flags = CHOOSER_OFN_EXPLORER;
  int chosen = dialog(&request) != 0;
  path[CHOOSER_PATH_SIZE - 1] = '\0';
  if (!chosen) path[0] = '\0';
  return chosen && path[0] != '\0';
}

#endif
