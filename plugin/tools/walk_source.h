/* The chosen walk file read into memory: only a regular file of a bounded
   size, and never by a call that can wait.

   The name is opened without blocking and the open file itself is asked
   what it is; only a file on disk is read.  So a FIFO or pipe, a device (on
   Windows also a device name such as COM1, AUX or NUL, with any extension
   and in any folder), a folder or a file larger than any walk is refused
   with its reason.  The bytes are read as they are on every platform: a
   carriage return or a Ctrl-Z is a character of the text like any other. */
#ifndef AMBLER_WALK_SOURCE_H
#define AMBLER_WALK_SOURCE_H

#include <stddef.h>

#include "scene_reader.h"

/* The largest walk file the import reads: far above any recorded walk
   (the sample walks are a few hundred kilobytes). */
constexpr size_t SceneTextMaxBytes = size_t{256} << 20;

/* Why a walk file gave no text. */
enum WalkSourceError {
  WalkSourceRead = 0,   /* no error: the text was read */
  WalkSourceMissing,    /* nothing by that name */
  WalkSourceFolder,
  WalkSourcePipe,       /* a FIFO or a pipe */
  WalkSourceDevice,     /* a device, or a Windows device name */
  WalkSourceNotRegular, /* something else that is not a file on disk */
  WalkSourceTooLarge,   /* more than SceneTextMaxBytes */
  WalkSourceDenied,     /* no permission to read it */
  WalkSourceUnreadable, /* it cannot be opened or read for another reason */
  WalkSourceNoMemory
};

/* Reads the file at path into text.  1 on success; 0 with text left empty
   and the reason in why (which may be null). */
int scene_text_load(SceneText *text, const char *path, WalkSourceError *why);
void scene_text_release(SceneText *text);

/* The reason as a sentence for the user, e.g. "It is a folder, not a file." */
const char *walk_source_reason(WalkSourceError why);

/* 1 when the last part of path is one of the names Windows keeps for its
   devices (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$),
   in any case, with or without an extension or trailing spaces: such a
   name opens the device in every folder. */
int walk_source_is_device_name(const char *path);

#endif
