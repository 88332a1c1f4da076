// The picture of the plug-in's panel as the host shows it: every control
// block, each control at its position with its label and current value.
// Drawn with cairo where the build has it.
#ifndef KALVERN_PANEL_PICTURE_H
#define KALVERN_PANEL_PICTURE_H

#include <filesystem>
#include <string>

#include "kvhost.h"
#include "safe_file.h"

namespace kalvern {

/* Draws the host's control blocks into path as PNG; false with the reason in
   error (no blocks, or this build has no pictures). */
bool draw_panel_picture(const kvh::Host &host, kvh::OutputFile &out, std::string *error);

}  // namespace kalvern

#endif
