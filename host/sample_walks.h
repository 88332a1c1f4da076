/* The sample walk cycles of examples/walks/: a stroll, a brisk walk and a
   tired shuffle of a character whose parts bear the rig names the walk import
   looks for ("Character_Root", "Character_Foot_L", ...).  Each is authored
   in code as a scene and written by the host's own scene writer, so the
   files can be regenerated and checked to be current. */
#ifndef KVHOST_SAMPLE_WALKS_H
#define KVHOST_SAMPLE_WALKS_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvh {

struct SampleWalk {
  std::string file; /* "Stroll.txt", ...: the import names the walk after it */
  std::string text; /* the scene text */
};

/* One part of a walk file: a rig name ("Character_Root", ...), its parent
   part (empty for none), its rest position and its keys (X, Y, Z, heading,
   pitch, bank) with a curve type per channel.  Key k is at frames[k], or at
   the whole frame k when frames has no entry for it. */
struct WalkPartKeys {
  std::string name;
  std::string parent;
  double rest[3] = {0, 0, 0};
  std::vector<std::array<double, 6>> keys;
  std::vector<double> frames;
  std::array<int32_t, 6> curves{};
};

/* The scene text of a walk: every part keyed, its channels repeating, the
   scene's range from 0 to the last keyed frame.  Values are
   rounded to millionths, so every platform writes the same text. */
std::string walk_scene_text(const std::vector<WalkPartKeys> &parts);

/* Every sample walk, authored afresh. */
std::vector<SampleWalk> sample_walks();

/* Writes every sample walk into dir (made when missing).  false with the
   reason in error when a file cannot be written. */
bool write_sample_walks(const std::filesystem::path &dir, std::string *error = nullptr);

}  // namespace kvh

#endif
