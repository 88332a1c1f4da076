// The 3D exports of a played walk: a binary glTF file, and one HTML page
// that plays it in a browser opened from the file system.
#ifndef KALVERN_EXPORT3D_H
#define KALVERN_EXPORT3D_H

#include <filesystem>
#include <string>
#include <vector>

#include "kvhost.h"
#include "trace.h"

namespace kalvern {

/* What an export did: wrote the file (notes: what it leaves out or changes, for the user), skipped it
   because this build cannot (why says so), or failed (why: the message; nothing was written). */
enum class Export3d { written, skipped, failed };

/* The trace's walk (build_scene3d) written to path whole or not at all. */
Export3d write_gltf_file(kvh::Host &host, const Trace &trace, const std::filesystem::path &path,
                         std::vector<std::string> *notes, std::string *why);
Export3d write_viewer_page(kvh::Host &host, const Trace &trace, const std::filesystem::path &path,
                           std::vector<std::string> *notes, std::string *why);

/* The folder of the three.js package the viewer page embeds: $KALVERN_THREE_DIR,
   else the one the build found. */
std::filesystem::path three_folder();

/* The base64 text of bytes (RFC 4648, with padding). */
std::string base64(const std::string &bytes);

/* The viewer page's import map: each three.js module the page uses (three,
   its core, the glTF loader, the orbit controls and what they import) as a
   data: URL, relative imports rewritten to names in the map.  false with the
   reason when a file is missing. */
bool three_import_map(const std::filesystem::path &three, std::string *json, std::string *error);

}  // namespace kalvern

#endif
