// The viewer page: one HTML file holding three.js, the walk's glTF file and
// its numbers, that plays the walk in a browser opened from the file system.
#ifndef KALVERN_VIEWER_PAGE_H
#define KALVERN_VIEWER_PAGE_H

#include <string>

namespace kalvern {

/* The page of views/viewer.html, built into kalvern, filled in: the import map
   of three.js, the .glb file in base64, the walk's numbers as JSON, a title. */
std::string viewer_page(const std::string &import_map, const std::string &glb_base64, const std::string &walk_json,
                        const std::string &title);

}  // namespace kalvern

#endif
