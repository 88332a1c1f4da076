/* version_probe FILE: prints the version resource of FILE as the Windows API
   reads it (GetFileVersionInfoA, VerQueryValueA), one "key=value" a line:
   the fixed file and product versions, then the strings of the first
   translation.  Exit code 1 when the file has no version resource. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* Looks up one string under the language and code page that main took from the translation table.
   A missing or empty string still gets its line, as "key=", so a reader of the output finds the
   same keys either way. */
static void print_string(void *info, WORD language, WORD codepage, const char *key) {
  char path[128];
  char *value = NULL;
  UINT length = 0;
  /* Both numbers become four hex digits: language 0x0409 with code page 0x04b0 gives
     \StringFileInfo\040904b0\ProductName. */
  snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language, codepage, key);
  if (VerQueryValueA(info, path, (void **)&value, &length) && value && length > 0)
    printf("%s=%s\n", key, value);
  else
    printf("%s=\n", key);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: version_probe FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  void *info = malloc(size);
  if (!info || !GetFileVersionInfoA(argv[1], 0, size, info)) {
    fprintf(stderr, "%s: GetFileVersionInfoA failed\n", argv[1]);
    return 1;
  }
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  if (!VerQueryValueA(info, "\\", (void **)&fixed, &length) || !fixed || length < sizeof *fixed) {
    fprintf(stderr, "%s: no fixed file information\n", argv[1]);
    return 1;
  }
  printf("FixedFileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
         HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  printf("FixedProductVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
         HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));

  struct Translation {
    WORD language, codepage;
  } *translations = NULL;
  /* The table is an array of pairs, and the length must cover one whole pair because only the
     first is used. A file that fails here has already printed its two fixed versions. */
  if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&translations, &length) ||
      length < sizeof *translations) {
    fprintf(stderr, "%s: no translation table\n", argv[1]);
    return 1;
  }
  const char *keys[] = {"ProductName", "ProductVersion", "FileVersion", "FileDescription", "LegalCopyright",
                        "OriginalFilename"};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
    print_string(info, translations[0].language, translations[0].codepage, keys[i]);
  /* VerQueryValueA returns pointers into this block, so it must outlive the last print. */
  free(info);
  return 0;
}
