/* The file chooser of the walk import: the system's open-file dialog.

   Windows builds call the common dialog (GetOpenFileNameA).  Other builds
   hand the same request to the process that loaded the plug-in: the chooser
   looks up the function ChooserEntryName in the running process and calls it
   with a ChooserRequest; a process without that function is a cancelled
   dialog.  The substitute host answers it (host/file_dialog.h). */
#ifndef AMBLER_FILE_CHOOSER_H
#define AMBLER_FILE_CHOOSER_H

#include <stdint.h>

#include "kalvern_abi.h"

/* Size of the chooser's path and folder buffers, terminator included. */
#define CHOOSER_PATH_SIZE 260

/* The only dialog flag the chooser sets: an explorer-style dialog. */
#define CHOOSER_OFN_EXPLORER 0x00080000u

/* Name of the answering function in the process (non-Windows builds). */
#define CHOOSER_ENTRY_NAME "kvhost_open_file_dialog"

#ifdef __cplusplus
extern "C" {
#endif

/* The request of the non-Windows builds: the members of the Windows dialog's
   request the chooser sets, with the same meanings. */
typedef struct ChooserRequest {
  uint32_t structSize;     /* sizeof(ChooserRequest) */
  void *owner;             /* owner window: always null */
  const char *filter;      /* name and pattern pairs, each NUL-terminated, then an empty name */
  uint32_t filterIndex;    /* 0 */
  char *file;              /* in: empty; out: the chosen path, NUL-terminated */
  uint32_t maxFile;        /* CHOOSER_PATH_SIZE */
  char *fileTitle;         /* null: no file title is asked for */
  uint32_t maxFileTitle;   /* 0 */
  const char *initialDir;  /* the process's current directory, or null when unknown */
  const char *title;       /* "Open a file" */
  uint32_t flags;          /* CHOOSER_OFN_EXPLORER */
} ChooserRequest;

/* Nonzero when the user chose a file (its path in request->file); 0 on cancel. */
typedef int32_t(KV_CALL *chooser_entry_fn)(ChooserRequest *request);

#ifdef __cplusplus
}
#endif

/* Shows the dialog.  1 with the chosen path in path (CHOOSER_PATH_SIZE
   characters, always terminated); 0 when the user cancels or the dialog
   fails, with path empty. */
int choose_file(char *path);

#endif
