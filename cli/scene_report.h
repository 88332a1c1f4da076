// `kalvern inspect`: what a saved scene holds.
#ifndef KALVERN_SCENE_REPORT_H
#define KALVERN_SCENE_REPORT_H

#include <string>

#include "session.h"

namespace kalvern {

/* Loads the scene file into the session (with its plug-in, so instances come
   back with their data) and describes its objects, hierarchy, groups and
   instances with their data blocks. */
std::string inspect_scene(Session &session, const std::string &path);

}  // namespace kalvern

#endif
