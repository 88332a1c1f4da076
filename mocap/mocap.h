// Walk cycles from motion capture: a recorded skeleton's motion becomes a
// walk file that "Add Walk" imports.  The reader (mocap_read.cpp) turns a
// file into joint world transforms per frame; everything after that is the
// pure core here: the joint mapping onto the walk's seventeen parts
// (mocap_joints.cpp), the foot contacts and the choice of one gait cycle
// (mocap_contact.cpp), the feet against the ground (mocap_feet.cpp), the
// cycle turned to the host's axes, made in place and closed, retimed to the
// stride clock and sampled at its keys (mocap.cpp, mocap_time.cpp), and the
// feet shaped to the clock (mocap_stride_feet.cpp).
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
const char *part_words(int part);    // "the root", "the left foot", ...
// The part whose frame a part's rotation is relative to (toe ball to foot,
// chest to hip, ...); -1 for the root and the feet, which turn in the walk's frame.
int part_parent(int part);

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

// The points of a foot its contacts are read from: the ankle (standing in
// for the heel), the toe ball and the tip of the toes (the ball joint's first
// child, when it has one).
enum FootPoint { kHeel, kBall, kTip, kFootPoints };

// A foot's contact with the ground, frame by frame.  A point stands on the
// ground while it is near its ground height (the height where it rests) and
// hardly moves along it, both measured against the walker's leg and pace;
// the foot is down while one of its points stands.  Clearances are in the
// file's units.
struct FootContacts {
  int joint[kFootPoints] = {-1, -1, -1}; // -1: the foot has no such point
  double ground[kFootPoints] = {0, 0, 0};
  std::array<std::vector<double>, kFootPoints> clearance; // height above the point's ground
  std::array<std::vector<bool>, kFootPoints> on;          // the point stands on the ground
  std::vector<bool> down;
};

struct Contacts {
  double leg = 0;           // the leg's length in the rest pose, file units
  std::vector<double> pace; // the body's speed along the ground, file units per second, over a second
  FootContacts foot[2];     // left, right
};

Contacts find_contacts(const Clip &clip, const JointMap &map);

// The frames from..to where the foot leaves the ground (down before, not down at the frame).
std::vector<int> lift_offs(const FootContacts &foot, int from, int to);

// The leg's length (the root's rest height over the ankles), file units.
double leg_length(const Clip &clip, const JointMap &map);
// Metres per file unit: the clip's own, else centimetres when the legs are longer than 5 units.
double metres_per_unit(const Clip &clip, const JointMap &map);
// The joint below a toe ball (its first child: the tip of the toes), -1 when it has none.
int toe_tip(const Clip &clip, int ball);

// Frames FROM and TO (TO is the first frame of the next cycle).
struct Cycle {
  int from = 0, to = 0;
};

// One whole gait cycle found from the contacts: from one lift-off of a foot
// to its next, the other foot lifting once between them, the body travelling
// one way with its hips up.  Of several, the steadiest: the one whose end
// meets its start best and whose halves cover the same ground.  nullopt with
// what was seen, why no cycle fits and what to try in error.
std::optional<Cycle> find_cycle(const Clip &clip, const JointMap &map, std::string *error);

// Makes v[0..n] (v[n] the first value of the next cycle) close: removes the
// drift v[n] - v[0] spread evenly over the cycle, so v[n] == v[0].
void close_loop(std::vector<double> &v);

// The same, the drift spread in proportion to how much v moves at each step
// and reckoned from sample `keep`, so the stretch where v holds still around
// `keep` (a foot's stance) keeps its values.  When `only` is given (one flag
// per sample), the drift goes only to the steps into the flagged samples.
void close_loop_where_moving(std::vector<double> &v, size_t keep = 0, const std::vector<bool> &only = {});

// Samples a closed cycle v[0..n] at keys + 1 evenly spaced points (the last
// equal to the first), linearly between samples.
std::vector<double> resample(const std::vector<double> &v, int keys);

// The stride clock lets the left foot move from 1/24 of the cycle (its
// default "ReleaseFoot") to the half, the right from the half and 1/24 to
// the cycle's end; a walk keyed at a multiple of 24 keys has a key at each.
constexpr double kClockRelease = 1.0 / 24.0;

// One foot's stride in a recorded cycle, as sample positions counted from the
// cycle's start: the heel leaves the ground, then the whole foot lifts off,
// then it lands.  lift and land may lie past the cycle's end (they wrap).
struct Swing {
  double heel_off = 0, lift = 0, land = 0;
};

// The foot's swing within the recorded frames [from, to) (circular): nullopt
// unless it lifts off and lands exactly once.
std::optional<Swing> swing_in(const FootContacts &foot, int from, int to);

// How far along its step (0 to 1) the stride clock has carried the left
// foot at the cycle's phase p (from its release at kClockRelease to its
// landing at the half): its fade rises toward its place beside the body, which
// moves on, then falls onto the next marker.  The right foot's is the same
// half a cycle later.
double clock_carry(double p);

// Whose time a retiming keeps: the body's follows both feet; a foot's own
// follows only that foot, so its stance keeps its own pace while the other
// foot's roll is squeezed.
enum Timing { kBodyTime, kLeftFootTime, kRightFootTime };

// The retiming of a recorded cycle of n samples to the stride clock: for each
// of keys + 1 keys, the sample position (0 to n, circular) it reads, so that
// each foot's toes leave the ground where the clock releases it (its heel
// rises while the clock still holds it) and it lands where the clock plants
// it; the stretches between are stretched or squeezed to fit.  In a swing the
// foot covers its step as the clock carries it, when `along` gives each
// foot's recorded distance along the walk (samples 0 to n); else evenly in
// time.  Empty when the feet do not take turns.
std::vector<double> swing_warp(const Swing &left, const Swing &right, int n, int keys,
                               const std::vector<double> &left_along = {},
                               const std::vector<double> &right_along = {}, Timing timing = kBodyTime);

// Samples v[0..n] (v[n] the same as v[0]) at sample positions, linearly
// between samples and circularly; evenly at keys + 1 points when `at` is empty.
std::vector<double> sample_at(const std::vector<double> &v, const std::vector<double> &at, int keys);

// Makes the angles of a sequence continuous (no jumps of about 2 pi).
void unwrap(std::vector<double> &angles);

// The converted walk and what was done to make it.
struct Walk {
  std::vector<kvh::WalkPartKeys> parts;
  int keys = 0;              // keys of the cycle: a multiple of 24
  double seconds = 0;        // the cycle's length in time
  double travel = 0;         // metres the root covers in the cycle (one stride: two steps)
  double step_left = 0;      // metres the left foot moves between its contacts
  double step_right = 0;
  double root_low = 0, root_high = 0; // the root's height above the ground, metres
  double rest_height = 0;             // the root's rest height above the ground, metres
  Cycle cycle;
  bool retimed = false; // the steps moved to where the stride clock lets the feet go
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
// The same for a file's bytes; format is its extension ("bvh", "fbx", ...),
// name what messages call it.
std::optional<Clip> parse_mocap(const std::string &bytes, const std::string &format, const std::string &name,
                                std::string *error);

// The formats the reader opens (for --help).
std::string reader_formats();

}  // namespace kalvern::mocap

#endif
