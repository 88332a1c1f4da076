/* A stand-in for the system's common dialog library, for the Windows test runs
   under Wine only (chosen with WINEDLLOVERRIDES=comdlg32=n,b and placed next
   to the test program).  GetOpenFileNameA shows nothing: it hands the request
   to the test program's scripted dialog, kvhost_open_file_dialog, which
   records the settings and answers with the path the test queued. */
/* This library is the dialog library: its own functions are exports, not imports. */
#define _COMDLG32_
#include <windows.h>
#include <commdlg.h>

#include "kv_file_dialog.h"

static DWORD last_error;

__declspec(dllexport) BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
  last_error = 0;
  if (!ofn) return FALSE;
  chooser_entry_fn dialog =
      (chooser_entry_fn)(void (*)(void))GetProcAddress(GetModuleHandleA(NULL), CHOOSER_ENTRY_NAME);
  if (!dialog) return FALSE;
  ChooserRequest request;
  ZeroMemory(&request, sizeof request);
  request.structSize = ofn->lStructSize;
  request.owner = ofn->hwndOwner;
  request.filter = ofn->lpstrFilter;
  request.filterIndex = ofn->nFilterIndex;
  request.file = ofn->lpstrFile;
  request.maxFile = ofn->nMaxFile;
  request.fileTitle = ofn->lpstrFileTitle;
  request.maxFileTitle = ofn->nMaxFileTitle;
  request.initialDir = ofn->lpstrInitialDir;
  request.title = ofn->lpstrTitle;
  request.flags = ofn->Flags;
  return dialog(&request) ? TRUE : FALSE;
}

__declspec(dllexport) DWORD WINAPI CommDlgExtendedError(void) { return last_error; }
