/* Scenes the validator's tests and the fuzz targets build in a host: a
   character named after the rig convention, set up the way a user does it
   through the panel (AutoSetup, Generate, Add Walk), and the sample walk
   files written where the file dialog can hand them to the import. */
#ifndef KALVERN_VALIDATE_SCENE_H
#define KALVERN_VALIDATE_SCENE_H

#include <filesystem>
#include <string>
#include <vector>

#include "kvhost.h"

namespace kvv {

/* The character's parts, all below "<prefix>Master". */
struct Character {
  kvh::Obj master = 0;
  kvh::Obj root = 0, foot_l = 0, foot_r = 0;
  std::vector<kvh::Obj> parts; /* every part, master first */
};

/* Builds the character "<prefix>Master" with the parts the auto-setup looks
   for.  complete = false leaves out the chest and the right arm, so the rig
   the auto-setup finds is not complete. */
Character make_character(kvh::Host &host, const std::string &prefix = "Bob_", bool complete = true);

/* Through the instance's panel (built and shown): picks the Master, presses
   AutoSetup, makes "Footsteps", picks it, sets Step Amount and presses
   Generate.  Returns the Footsteps object. */
kvh::Obj setup_rig(kvh::Host &host, kvh::Obj instance, const Character &character, int steps = 12);

/* Presses "Add Walk" with the dialog answering path.  The callback's answer. */
int32_t add_walk(kvh::Host &host, kvh::Obj instance, const std::string &path);

/* A fresh folder below the temp directory, removed by the destructor. */
class TempDir {
 public:
  explicit TempDir(const std::string &tag);
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  /* Writes bytes to a file of the folder; its path. */
  std::string write(const std::string &name, const std::string &bytes) const;

 private:
  std::filesystem::path path_;
};

/* Every sample walk written into dir; their paths. */
std::vector<std::string> write_samples(const TempDir &dir);

/* Every object's evaluated channels, in the host's object order. */
std::vector<std::vector<double>> poses(const kvh::Host &host);

}  // namespace kvv

#endif
