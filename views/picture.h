// The picture of a played walk: a top view of the markers, the Master's path
// and both feet's tracks with their planted spots, over time plots of the
// centre of gravity's height, the feet's heights and fade weights and the
// stride phase.  Drawn with cairo where the build has it.
#ifndef KALVERN_PICTURE_H
#define KALVERN_PICTURE_H

#include <filesystem>
#include <string>

#include "safe_file.h"
#include "trace.h"

namespace kalvern {

constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 1100;

/* Whether this build can draw pictures. */
bool pictures_available();

/* Draws the trace's walk into out as PNG, or as SVG when svg; false with
   the reason in error. */
bool draw_picture(const Trace &trace, kvh::OutputFile &out, bool svg, std::string *error);

/* Lets cairo's and fontconfig's font caches go at exit (for the leak check);
   every drawing calls it first. */
void register_font_cache_release();

/* Size and number of distinct colours of a PNG file, for checking a picture;
   false when it cannot be read (or this build has no pictures). */
struct PngFacts {
  int width = 0, height = 0;
  size_t colours = 0;
};
bool read_png_facts(const std::filesystem::path &path, PngFacts *facts);

}  // namespace kalvern

#endif
