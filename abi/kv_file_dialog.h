/* The open-file dialog request of the native builds.

   Windows builds of a module call the common dialog (GetOpenFileNameA).
   Other builds hand the same request to the process that loaded the module:
   they look up the function CHOOSER_ENTRY_NAME in the running process and
   call it with a ChooserRequest; a process without that function is a
   cancelled dialog.  The substitute host answers it (host/file_dialog.h),
   and on Windows answers the common dialog's request of the modules it
   loads in the same way. */
#ifndef KV_FILE_DIALOG_H
#define KV_FILE_DIALOG_H

#include <stdint.h>

#include "kv_call.h"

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

/* The process's dialog: nonzero when the user chose a file (its path in
   request->file, NUL-terminated within maxFile); 0 on cancel, or when the
   path does not fit. */
typedef int32_t(KV_CALL *chooser_entry_fn)(ChooserRequest *request);

#ifdef __cplusplus
}
#endif

#endif
