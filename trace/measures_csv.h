// The walk of a CSV of played frames (trace_csv's), read back for the
// measures: its objects by the CSV's role column or by name.
#ifndef KALVERN_MEASURES_CSV_H
#define KALVERN_MEASURES_CSV_H

#include <string>
#include <vector>

#include "measures.h"

namespace kalvern {

/* Which objects of a CSV of played frames are which part of the walk: names given on the command line,
   or left empty for the CSV's own roles (its "role" column). */
struct CsvWalkNames {
  std::string master, left, right, body, hip;
  std::vector<std::string> parts; /* further foot parts besides the feet and the roles' */
};

/* Tracks from a CSV of played frames (trace_csv's columns, or the first nine of them in a CSV written
   before the others were added): the Master, the feet, the foot parts, the body and the hip, by object
   name or by role.  False, with the reason, when the text is not such a CSV, the Master or a foot is
   not named, or an object is missing from a frame. */
bool tracks_from_csv(const std::string &csv, const CsvWalkNames &names, WalkTracks *out, std::string *error);

}  // namespace kalvern

#endif
