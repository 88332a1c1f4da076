// The 3D exports of a session: the played walk as a binary glTF file, and as
// one HTML page that plays it in a browser opened from the file system.
#ifndef KALVERN_EXPORT3D_H
#define KALVERN_EXPORT3D_H

#include <filesystem>
#include <string>

#include "session.h"

namespace kalvern {

/* Write path whole or not at all (UserError with the reason); false when this
   build cannot, after a note saying so. */
bool export_gltf(Session &session, const std::filesystem::path &path);
bool export_viewer(Session &session, const std::filesystem::path &path);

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
