/* The names a plug-in library file exports, read from the file itself: the
   dynamic symbol table of an ELF shared library, or the export directory of
   a Windows DLL (both word sizes), whatever system reads them. */
#ifndef KALVERN_VALIDATE_EXPORTS_H
#define KALVERN_VALIDATE_EXPORTS_H

#include <string>
#include <vector>

namespace kvv {

/* The exported names of the library at path.  false, with the reason in
   error, when the file is neither format or is damaged. */
bool exported_names(const std::string &path, std::vector<std::string> *names, std::string *error);

}  // namespace kvv

#endif
