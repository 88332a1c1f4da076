/* The file chooser of the walk import: the system's open-file dialog, or on
   native builds the same request handed to the process that loaded the
   plug-in (kv_file_dialog.h). */
#ifndef AMBLER_FILE_CHOOSER_H
#define AMBLER_FILE_CHOOSER_H

#include "kv_file_dialog.h"

/* Shows the dialog.  1 with the chosen path in path (CHOOSER_PATH_SIZE
   characters, always terminated); 0 when the user cancels or the dialog
   fails, with path empty. */
int choose_file(char *path);

#endif
