/* The Windows host answers a loaded module's open-file dialog itself.

   A module built for Windows calls comdlg32's GetOpenFileNameA through its
   import address table.  A host that embeds modules may point that one slot
   of that one module at a function of its own, and this host does: the
   slot then calls host_open_file_name, which hands the request to the same
   scripted dialog the other builds find by name (kvhost_open_file_dialog).
   Nothing else changes: comdlg32 itself, the host's own imports and every
   other module keep the system's dialog, and a module that reaches the
   dialog in another way (by ordinal, through GetProcAddress, delay-loaded)
   gets the system's dialog as before. */
#if defined(_WIN32)

#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "file_dialog.h"

namespace kvh {
namespace {

const char DialogLibrary[] = "comdlg32.dll";
const char DialogFunction[] = "GetOpenFileNameA";

/* The system dialog's request as the scripted dialog takes it. */
BOOL WINAPI host_open_file_name(LPOPENFILENAMEA ofn) {
  if (!ofn) return FALSE;
  ChooserRequest request;
  std::memset(&request, 0, sizeof request);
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
  return kvhost_open_file_dialog(&request) ? TRUE : FALSE;
}

/* The slot's page is read-only once the loader has bound it. */
bool write_slot(ULONG_PTR *slot, ULONG_PTR value) {
  DWORD was = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) return false;
  *slot = value;
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof *slot, was, &ignored);
  FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
  return true;
}

}  // namespace

void *host_dialog_function() { return reinterpret_cast<void *>(&host_open_file_name); }

int answer_dialog_imports(void *module) {
  if (!module) return 0;
  auto *base = static_cast<unsigned char *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) return 0;
  if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return 0;
  const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0 || imports.Size == 0) return 0;

  int answered = 0;
  for (const auto *library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (_stricmp(reinterpret_cast<const char *>(base + library->Name), DialogLibrary) != 0) continue;
    /* Without the name table the slots cannot be told apart: leave them. */
    if (library->OriginalFirstThunk == 0 || library->FirstThunk == 0) continue;
    const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), DialogFunction) != 0) continue;
      if (write_slot(reinterpret_cast<ULONG_PTR *>(&slots->u1.Function),
                     reinterpret_cast<ULONG_PTR>(&host_open_file_name)))
        ++answered;
    }
  }
  return answered;
}

}  // namespace kvh

#endif
