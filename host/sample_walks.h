/* The sample walk cycles of examples/walks/: a stroll, a brisk walk and a
   tired shuffle of a character whose parts bear the rig names the walk import
   looks for ("Character_Root", "Character_Foot_L", ...).  Each is authored
   in code as a scene and written by the host's own scene writer, so the
   files can be regenerated and checked to be current. */
#ifndef KVHOST_SAMPLE_WALKS_H
#define KVHOST_SAMPLE_WALKS_H

#include <filesystem>
#include <string>
#include <vector>

namespace kvh {

struct SampleWalk {
  std::string file; /* "Stroll.txt", ...: the import names the walk after it */
  std::string text; /* the scene text */
};

/* Every sample walk, authored afresh. */
std::vector<SampleWalk> sample_walks();

/* Writes every sample walk into dir (made when missing).  false with the
   reason in error when a file cannot be written. */
bool write_sample_walks(const std::filesystem::path &dir, std::string *error = nullptr);

}  // namespace kvh

#endif
