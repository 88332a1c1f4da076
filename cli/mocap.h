// Walk cycles from motion capture: a recorded skeleton's motion becomes a
// walk file that "Add Walk" imports.  The reader (mocap_read.cpp) turns a
// file into joint world transforms per frame; everything after that is the
// pure core here: the joint mapping onto the walk's seventeen parts, the
// foot contacts, the choice of one gait cycle, and the cycle made in place,
// closed, resampled and turned to the host's axes.
#ifndef KALVERN_MOCAP_H
#define KALVERN_MOCAP_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"
#include "sample_walks.h"

namespace kalvern::mocap {

// A recording as the core sees it: joints (parents before children), the
// rest pose and the world transform of every joint at every frame, in the
// file's own units with Y up.
struct Clip {
  std::vector<std::string> joints;
  std::vector<int> parent; // -1 for a root
  double fps = 0;          // frames per second of the recording
  std::vector<kvh::Mat4> rest;               // world transform per joint in the rest pose
  std::vector<std::vector<kvh::Mat4>> world; // [frame][joint]
  double unit = 0; // metres per file unit; 0: metres, or centimetres when the legs are longer than 5 units
};

// The walk's parts in the walk import's order.
enum Part {
  kRoot, kFootL, kFootR, kBallL, kBallR, kToeL, kToeR, kHip, kChest, kUpperArmL, kLowerArmL, kHandL,
  kUpperArmR, kLowerArmR, kHandR, kIKToeL, kIKToeR, kPartCount
};
const char *part_rig_name(int part); // "Character_Root", ...
const char *part_key(int part);      // the map file's key: "root", "foot_l", ...

// The joint of each part (-1: the part keeps its rest pose).
struct JointMap {
  std::string preset; // the preset's name, or the map file's path
  std::array<int, kPartCount> joint;
};

// The preset names ("cmu", "biped", "mixamo").
std::vector<std::string> preset_names();

// Maps the clip's joints with a preset, with a map file's text (lines
// "part = joint", '#' starts a comment; "-" leaves a part unmapped) or, when
// how is empty, with the first preset that fits.  The root, both feet and
// both toe balls must be mapped.  nullopt with the reason in error (the
// joint that is missing, the line that is wrong).
std::optional<JointMap> map_joints(const Clip &clip, const std::string &how, const std::string &map_text,
                                   std::string *error);

// A foot's contact with the ground, frame by frame: down while its lowest
// point (the ankle or the toe ball) is near its ground height and hardly
// moving.  lift is the height above that ground, in the file's units.
struct FootTrack {
  std::vector<double> lift;
  std::vector<bool> down;
};

// Frames FROM and TO (TO is the first frame of the next cycle).
struct Cycle {
  int from = 0, to = 0;
};

// One whole gait cycle found from the contacts: from one lift-off of the left
// foot to the next, with one right lift-off between them, the body moving.
// Of several, the one whose end meets its start best.  nullopt with the
// reason in error.
std::optional<Cycle> find_cycle(const Clip &clip, const JointMap &map, std::string *error);

// Makes v[0..n] (v[n] the first value of the next cycle) close: removes the
// drift v[n] - v[0] spread evenly over the cycle, so v[n] == v[0].
void close_loop(std::vector<double> &v);

// Samples a closed cycle v[0..n] at keys + 1 evenly spaced points (the last
// equal to the first), linearly between samples.
std::vector<double> resample(const std::vector<double> &v, int keys);

// The retiming of a cycle to the stride clock: from the two feet's heights
// over the cycle (samples 0..n, the last the same as the first; 0 when the
// foot is down), where in the recorded cycle (0 to 1) each of n + 1 evenly
// spaced points of the walk reads, so that with `keys` keys the left foot
// lifts a key after the clock's release (1/24 into the cycle) and lands
// before the half, and the right foot half a cycle later.  Empty when the
// feet do not take turns or the keys are too few.
std::vector<double> swing_warp(const std::vector<double> &left, const std::vector<double> &right, int keys);

// Samples v[0..n] at keys + 1 points read through a warp (as swing_warp
// gives, or evenly when it is empty); the last point repeats the first.
std::vector<double> sample_at(const std::vector<double> &v, const std::vector<double> &warp, int keys);

// Makes the angles of a sequence continuous (no jumps of about 2 pi).
void unwrap(std::vector<double> &angles);

// The converted walk and what was done to make it.
struct Walk {
  std::vector<kvh::WalkPartKeys> parts;
  int keys = 0;              // frames of the cycle at the host's rate
  double seconds = 0;        // the cycle's length in time
  double travel = 0;         // metres the root covers in the cycle (one stride: two steps)
  double step_left = 0;      // metres the left foot moves between its contacts
  double step_right = 0;
  double root_low = 0, root_high = 0; // the root's height above the ground, metres
  double rest_height = 0;             // the root's rest height above the ground, metres
  Cycle cycle;
  std::vector<std::string> report; // lines for the user
};

// Converts the cycle to a walk keyed at fps frames per second.  nullopt with
// the reason in error (values that are not numbers, a cycle without travel).
std::optional<Walk> convert(const Clip &clip, const JointMap &map, const Cycle &cycle, double fps,
                            std::string *error);

// Checks that every transform of the clip is finite and within reach.
bool clip_is_sound(const Clip &clip, std::string *error);

// The reader: nullopt with the reason in error for a file that is not motion
// capture the library reads, has no animation, or is too big.
std::optional<Clip> read_mocap(const std::string &path, std::string *error);

// The formats the reader opens (for --help).
std::string reader_formats();

}  // namespace kalvern::mocap

#endif
