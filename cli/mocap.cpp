// The pure core of the motion-capture conversion (see mocap.h).
#include "mocap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace kalvern::mocap {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A foot whose lowest point is nearer the ground than this share of the leg
// can be standing on it.
constexpr double kContact = 0.035;
// The stride clock lets a foot go 1/24 of the cycle into its half (its
// default release); the retimed cycle lifts each foot a key after that.
constexpr double kRelease = 1.0 / 24.0;

struct PartInfo {
  const char *rig;
  const char *key;
  int parent; // the walk part whose frame the rotation is relative to; -1: the walking frame
};
// Indexed by part number, so the rows must keep the order of the part constants; kPartWords and
// the joint lists of the presets follow the same order.
const PartInfo kParts[kPartCount] = {
    {"Character_Root", "root", -1},
    {"Character_Foot_L", "foot_l", -1},
    {"Character_Foot_R", "foot_r", -1},
    {"Character_IK_ToeBall_L", "ball_l", kFootL},
    {"Character_IK_ToeBall_R", "ball_r", kFootR},
    {"Character_FK_Toe_L", "toe_l", kBallL},
    {"Character_FK_Toe_R", "toe_r", kBallR},
    {"Character_FK_Hip", "hip", kRoot},
    {"Character_FK_Chest", "chest", kHip},
    {"Character_FK_UpperArm_L", "upper_arm_l", kChest},
    {"Character_FK_LowerArm_L", "lower_arm_l", kUpperArmL},
    {"Character_FK_Hand_L", "hand_l", kLowerArmL},
    {"Character_FK_UpperArm_R", "upper_arm_r", kChest},
    {"Character_FK_LowerArm_R", "lower_arm_r", kUpperArmR},
    {"Character_FK_Hand_R", "hand_r", kLowerArmR},
    {"Character_IK_Toe_L", "ik_toe_l", kFootL},
    {"Character_IK_Toe_R", "ik_toe_r", kFootR},
};
const char *const kPartWords[kPartCount] = {"the root",          "the left foot",       "the right foot",
                                            "the left toe ball", "the right toe ball",  "the left toes",
                                            "the right toes",    "the hip",             "the chest",
                                            "the left upper arm", "the left lower arm", "the left hand",
                                            "the right upper arm", "the right lower arm", "the right hand",
                                            "the left IK toe",   "the right IK toe"};

// A preset: per part the joint names it takes, alternatives split by '|',
// "-" for a part it leaves at rest.  The IK toes follow the toe balls.
struct Preset {
  const char *name;
  const char *joint[kPartCount];
};
// All three presets leave the toes and the hip at rest. The empty names of the IK toes are never
// looked up: map_joints skips them and finish_map fills them in.
const Preset kPresets[] = {
    {"cmu",
     {"Hips", "LeftAnkle", "RightAnkle", "LeftToe", "RightToe", "-", "-", "-", "Chest2|Chest", "LeftShoulder",
      "LeftElbow", "LeftWrist", "RightShoulder", "RightElbow", "RightWrist", "", ""}},
    {"biped",
     {"Hips", "LeftFoot", "RightFoot", "LeftToeBase", "RightToeBase", "-", "-", "-", "Spine2|Spine1|Spine",
      "LeftArm", "LeftForeArm", "LeftHand", "RightArm", "RightForeArm", "RightHand", "", ""}},
    {"mixamo",
     {"mixamorig:Hips", "mixamorig:LeftFoot", "mixamorig:RightFoot", "mixamorig:LeftToeBase",
      "mixamorig:RightToeBase", "-", "-", "-", "mixamorig:Spine2|mixamorig:Spine1|mixamorig:Spine",
      "mixamorig:LeftArm", "mixamorig:LeftForeArm", "mixamorig:LeftHand", "mixamorig:RightArm",
      "mixamorig:RightForeArm", "mixamorig:RightHand", "", ""}},
};

// The parts whose joints are used as indices without a test in leg_length, find_cycle and convert.
// A map that lacks one of them must be refused before it gets there.
bool required(int part) { return part == kRoot || part == kFootL || part == kFootR || part == kBallL || part == kBallR; }

int find_joint(const Clip &clip, const std::string &name) {
  for (size_t i = 0; i < clip.joints.size(); ++i)
    if (clip.joints[i] == name) return static_cast<int>(i);
  return -1;
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Resolves one part's names ("A|B", "-"); missing holds the names tried.
bool resolve(const Clip &clip, const std::string &names, int *joint, std::string *missing) {
  *joint = -1;
  // A part left at rest counts as resolved, with joint -1.
  if (names == "-") return true;
  std::stringstream ss(names);
  std::string one;
  // The first alternative the clip has wins, so the order is a preference: "Spine2|Spine1|Spine"
  // takes Spine1 when there is no Spine2.
  while (std::getline(ss, one, '|')) {
    int j = find_joint(clip, trim(one));
    if (j >= 0) {
      *joint = j;
      return true;
    }
  }
  *missing = names;
  return false;
}

void finish_map(JointMap &m) {
  // Each IK toe shares its ball's joint and, by the table above, the same parent foot, so both get
  // the same rotation.
  m.joint[kIKToeL] = m.joint[kBallL];
  m.joint[kIKToeR] = m.joint[kBallR];
}

kvh::Vec3 position(const kvh::Mat4 &m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// Divides each axis column by its length to take out scale, and drops the translation. The result
// can then be inverted by transposing it, which convert relies on. A column of zero length becomes
// the matching identity axis instead of dividing by zero.
kvh::Mat4 rotation(const kvh::Mat4 &m) {
  kvh::Mat4 r = m;
  for (int i = 0; i < 3; ++i) {
    double len = std::sqrt(r.m[0][i] * r.m[0][i] + r.m[1][i] * r.m[1][i] + r.m[2][i] * r.m[2][i]);
    for (int k = 0; k < 3; ++k) r.m[k][i] = len > 0 ? r.m[k][i] / len : (k == i ? 1 : 0);
    r.m[i][3] = 0;
  }
  return r;
}

// Equals the inverse only for a pure rotation, so pass it the result of rotation() or turn().
kvh::Mat4 transpose(const kvh::Mat4 &a) {
  kvh::Mat4 t = kvh::mat_identity();
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) t.m[i][k] = a.m[k][i];
  return t;
}

kvh::Mat4 turn(double heading) {
  double ch[9] = {0, 0, 0, heading, 0, 0, 1, 1, 1};
  return kvh::local_matrix(ch);
}

// The heading of a horizontal direction (heading 0 faces -Z).
double heading_of(double dx, double dz) { return std::atan2(-dx, -dz); }

double horizontal(const kvh::Vec3 &a, const kvh::Vec3 &b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

// Takes the list by value because nth_element reorders it. The rank is rounded down: of 100
// values, q = 0.05 gives 4.95 and so the fifth smallest. As a ground level this ignores a few
// stray low frames that a plain minimum would follow.
double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// The leg: how far the feet hang below the root in the rest pose.
double leg_length(const Clip &clip, const JointMap &m) {
  kvh::Vec3 root = position(clip.rest[m.joint[kRoot]]);
  double l = position(clip.rest[m.joint[kFootL]])[1], r = position(clip.rest[m.joint[kFootR]])[1];
  // The lower bound keeps the length positive when the root does not rest above the feet, since
  // every threshold built on it is a share of the leg.
  return std::max(root[1] - 0.5 * (l + r), 1e-9);
}

// Short runs of contact or flight (under 30 ms) are noise: they take their neighbours' state.
void debounce(std::vector<bool> &down, double fps) {
  // At 120 fps this is ceil(3.6) = 4, so runs of 1 to 3 frames are flipped. At 30 fps it is 1 and
  // nothing is short enough to change.
  size_t shortest = static_cast<size_t>(std::max(1.0, std::ceil(0.03 * fps)));
  size_t i = 0;
  while (i < down.size()) {
    size_t j = i;
    while (j < down.size() && down[j] == down[i]) ++j;
    // The first and last runs are cut off by the clip's ends, so their true length is unknown and
    // they stay as they are.
    if (i > 0 && j < down.size() && j - i < shortest)
      for (size_t k = i; k < j; ++k) down[k] = !down[k];
    i = j;
  }
}

// Decides frame by frame whether a foot is on the ground, from the height and ground speed of its
// ankle and ball. The lift and down lists it returns are indexed by clip frame, not by cycle
// frame.
FootTrack track_foot(const Clip &clip, int ankle, int ball, double leg) {
  size_t n = clip.world.size();
  std::vector<double> ay(n), by(n);
  for (size_t f = 0; f < n; ++f) {
    ay[f] = clip.world[f][ankle].m[1][3];
    by[f] = clip.world[f][ball].m[1][3];
  }
  // Ankle and ball each get their own ground level, because the two joints rest at different
  // heights in a foot that stands flat.
  double ga = percentile(ay, 0.05), gb = percentile(by, 0.05);
  FootTrack t;
  t.lift.resize(n);
  t.down.resize(n);
  for (size_t f = 0; f < n; ++f) {
    // Speed is measured from the frame before to the frame after, and over one step at the clip's
    // ends. A clip of one frame has a equal to b, and dt = 1 avoids a division by zero.
    size_t a = f > 0 ? f - 1 : f, b = f + 1 < n ? f + 1 : f;
    double dt = b > a ? static_cast<double>(b - a) / clip.fps : 1.0;
    double va = horizontal(position(clip.world[b][ankle]), position(clip.world[a][ankle])) / dt;
    double vb = horizontal(position(clip.world[b][ball]), position(clip.world[a][ball])) / dt;
    t.lift[f] = std::min(ay[f] - ga, by[f] - gb);
    // Taking the lower height and the slower speed keeps a foot down while it rolls over its ball
    // with the heel already raised. The speed limit is half a leg length per second, so it holds
    // in any file unit.
    t.down[f] = t.lift[f] < kContact * leg && std::min(va, vb) < 0.5 * leg;
  }
  // A foot that moves without ever rising to the contact height slides or
  // turns on the ground: that is no step.
  for (size_t i = 0; i < n;) {
    size_t j = i;
    double highest = 0;
    while (j < n && t.down[j] == t.down[i]) highest = std::max(highest, t.lift[j++]);
    // Such a run failed only the speed test in each of its frames, as its lift never reached the
    // limit.
    if (!t.down[i] && highest < kContact * leg)
      for (size_t k = i; k < j; ++k) t.down[k] = true;
    i = j;
  }
  debounce(t.down, clip.fps);
  return t;
}

std::vector<int> lift_offs(const FootTrack &t, int from, int to) {
  std::vector<int> out;
  // The frame returned is the first one in the air, and the range includes its end. It starts at 1
  // at the earliest because the frame before is read; a foot already in the air at the start gives
  // no lift-off there.
  for (int f = std::max(from, 1); f <= to && f < static_cast<int>(t.down.size()); ++f)
    if (t.down[f - 1] && !t.down[f]) out.push_back(f);
  return out;
}

// How far the pose at frame b is from the pose at a, the joints taken
// relative to the root: how badly the cycle's end would meet its start.
double mismatch(const Clip &clip, const JointMap &m, int a, int b) {
  double sum = 0;
  kvh::Vec3 ra = position(clip.world[a][m.joint[kRoot]]), rb = position(clip.world[b][m.joint[kRoot]]);
  // The root's height is compared by itself because the loop below subtracts the root from each
  // joint and would hide it. Its ground position is left out on purpose: a walk is meant to end
  // further on.
  sum += std::abs(ra[1] - rb[1]);
  for (int p = 0; p < kPartCount; ++p) {
    if (m.joint[p] < 0) continue;
    kvh::Vec3 pa = position(clip.world[a][m.joint[p]]), pb = position(clip.world[b][m.joint[p]]);
    for (int c = 0; c < 3; ++c) sum += std::abs((pa[c] - ra[c]) - (pb[c] - rb[c]));
  }
  return sum;
}

// Rounds to whole millimetres: 0.12345 becomes 0.123.
double tidy_metres(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

// The part must lie from 0 to kPartCount - 1; neither lookup checks it.
const char *part_rig_name(int part) { return kParts[part].rig; }
const char *part_key(int part) { return kParts[part].key; }

std::vector<std::string> preset_names() {
  std::vector<std::string> out;
  for (const Preset &p : kPresets) out.push_back(p.name);
  return out;
}

std::optional<JointMap> map_joints(const Clip &clip, const std::string &how, const std::string &map_text,
                                   std::string *error) {
  // A map text overrides the presets altogether, and how then serves only as its label in the
  // errors and the report.
  if (!map_text.empty()) {
    JointMap m;
    m.preset = how;
    m.joint.fill(-1);
    std::array<bool, kPartCount> given{};
    std::stringstream ss(map_text);
    std::string line;
    int number = 0;
    while (std::getline(ss, line)) {
      ++number;
      line = trim(line.substr(0, line.find('#')));
      if (line.empty()) continue;
      // A line without '=' leaves the key empty. That matches no part, so the test below reports
      // it along with unknown keys and missing names.
      size_t eq = line.find('=');
      std::string key = eq == std::string::npos ? "" : trim(line.substr(0, eq));
      std::string names = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
      int part = -1;
      // The IK toes are refused as keys because finish_map overwrites them with the balls' joints.
      for (int p = 0; p < kPartCount; ++p)
        if (key == kParts[p].key && p != kIKToeL && p != kIKToeR) part = p;
      if (part < 0 || names.empty()) {
        *error = how + " line " + std::to_string(number) + ": expected `part = joint` with a part of root, hip, chest, "
                 "foot_l, ball_l, toe_l, upper_arm_l, lower_arm_l, hand_l (and _r), not `" + line + "`";
        return std::nullopt;
      }
      std::string missing;
      if (!resolve(clip, names, &m.joint[part], &missing)) {
        *error = how + " line " + std::to_string(number) + ": the recording has no joint " + missing + " for " +
                 kPartWords[part];
        return std::nullopt;
      }
      // A part may be given twice; the later line replaces the joint of the earlier one.
      given[part] = true;
    }
    // `root = -` resolves without an error but leaves the joint at -1, so being given is not
    // enough for a required part.
    for (int p = 0; p < kPartCount; ++p)
      if (required(p) && (!given[p] || m.joint[p] < 0)) {
        *error = how + " maps no joint to " + std::string(kPartWords[p]) + " (`" + kParts[p].key + " = JOINT`)";
        return std::nullopt;
      }
    finish_map(m);
    return m;
  }

  std::string best_error;
  int best_found = -1;
  // With an empty how the presets are tried in table order and the first one that fits completely
  // is taken. If none fits, the error comes from the preset that found the most parts, and on a
  // tie from the earlier one.
  for (const Preset &preset : kPresets) {
    if (!how.empty() && how != preset.name) continue;
    JointMap m;
    m.preset = preset.name;
    m.joint.fill(-1);
    int found = 0;
    std::string first_missing;
    for (int p = 0; p < kPartCount; ++p) {
      if (p == kIKToeL || p == kIKToeR) continue;
      std::string missing;
      if (resolve(clip, preset.joint[p], &m.joint[p], &missing))
        ++found;
      else if (first_missing.empty())
        first_missing = "the recording's skeleton has no joint " + missing + " for " + kPartWords[p] + " (preset " +
                        preset.name + ")";
    }
    if (first_missing.empty()) {
      finish_map(m);
      return m;
    }
    if (found > best_found) {
      best_found = found;
      best_error = first_missing;
    }
  }
  // Each preset tried finds at least its "-" parts, so a count still below 0 means that no preset
  // bears the name asked for.
  if (best_found < 0) {
    std::string names;
    for (const std::string &n : preset_names()) names += (names.empty() ? "" : ", ") + n;
    *error = "no joint map named " + how + ": the presets are " + names + ", or give a map file";
  } else {
    *error = best_error + "; name the joints in a map file (--map FILE)";
  }
  return std::nullopt;
}

// Treats each pair of neighbouring left lift-offs as a candidate, drops those that do not look
// like walking, and returns the one whose last pose best meets its first. The end frame is the
// first frame of the next cycle. When all are dropped, the error gives the reason of the last one.
std::optional<Cycle> find_cycle(const Clip &clip, const JointMap &m, std::string *error) {
  int n = static_cast<int>(clip.world.size());
  double leg = leg_length(clip, m);
  FootTrack left = track_foot(clip, m.joint[kFootL], m.joint[kBallL], leg);
  FootTrack right = track_foot(clip, m.joint[kFootR], m.joint[kBallR], leg);
  std::vector<int> lifts = lift_offs(left, 1, n - 1);
  if (lifts.empty()) {
    *error = "no gait cycle found: the left foot never leaves the ground in the " + std::to_string(n) + " frames";
    return std::nullopt;
  }
  if (lifts.size() < 2) {
    *error = "the clip is shorter than one gait cycle: the left foot lifts off once (frame " +
             std::to_string(lifts[0]) + "), and a cycle runs from one lift-off to the next";
    return std::nullopt;
  }
  auto end_of = [&](int f) { return position(clip.world[f][m.joint[kRoot]]); };
  auto ground_at = [&](int f) {
    return std::min(clip.world[f][m.joint[kFootL]].m[1][3], clip.world[f][m.joint[kFootR]].m[1][3]);
  };
  std::optional<Cycle> best;
  double best_score = 0;
  std::string why;
  for (size_t i = 0; i + 1 < lifts.size(); ++i) {
    int a = lifts[i], b = lifts[i + 1];
    double seconds = (b - a) / clip.fps;
    bool landed = false;
    for (int f = a; f < b && !landed; ++f) landed = left.down[f];
    // Looks strictly between the two left lift-offs; a walk has exactly one right lift-off there.
    std::vector<int> right_lifts = lift_offs(right, a + 1, b - 1);
    // The straight line from start to end, not the path walked, so a walk round in a circle counts
    // as little travel.
    double travel = horizontal(position(clip.world[b][m.joint[kRoot]]), position(clip.world[a][m.joint[kRoot]]));
    if (seconds < 0.4 || seconds > 3.0) {
      why = "its left lift-offs are " + fixed(seconds, 2) + " s apart (a gait cycle takes 0.4 to 3 s)";
      continue;
    }
    if (!landed || right_lifts.size() != 1) {
      why = "the feet do not take turns between its left lift-offs (the right foot lifts off " +
            std::to_string(right_lifts.size()) + " times)";
      continue;
    }
    if (travel < 0.5 * leg) {
      why = "the body does not travel a stride between its left lift-offs";
      continue;
    }
    // Walking keeps the hips up near the leg's length above the ankles (a
    // crouch, a stumble or a fall does not), and a cycle goes one way.
    double lowest = 1e300, back = 0;
    kvh::Vec3 dir{end_of(b)[0] - end_of(a)[0], 0, end_of(b)[2] - end_of(a)[2]};
    for (int f = a; f <= b; ++f) {
      // Measured from the lower ankle of the same frame rather than from a fixed ground level, so
      // the height of the floor drops out.
      lowest = std::min(lowest, position(clip.world[f][m.joint[kRoot]])[1] - ground_at(f));
      if (f > a) {
        kvh::Vec3 p = end_of(f), q = end_of(f - 1);
        back = std::min(back, ((p[0] - q[0]) * dir[0] + (p[2] - q[2]) * dir[2]) / travel);
      }
    }
    if (lowest < 0.75 * leg) {
      why = "the body drops below three quarters of its leg's length between its left lift-offs";
      continue;
    }
    // Dividing by the travel makes the score free of units and keeps a long stride from losing
    // just because its poses differ by larger amounts.
    double score = mismatch(clip, m, a, b) / travel;
    if (!best || score < best_score) {
      best = Cycle{a, b};
      best_score = score;
    }
  }
  if (!best) *error = "no whole gait cycle found in the " + std::to_string(n) + " frames: " + why;
  return best;
}

// Spreads the gap between the last and first sample evenly over the loop. {0, 3, 4} has a drift of
// 4, so 2 is taken off the middle and 4 off the end, giving {0, 1, 0}. A steady advance, such as
// the root's travel, vanishes and only the variation about it remains.
void close_loop(std::vector<double> &v) {
  if (v.size() < 2) return;
  size_t n = v.size() - 1;
  double drift = v[n] - v[0];
  for (size_t i = 1; i <= n; ++i) v[i] -= drift * static_cast<double>(i) / static_cast<double>(n);
  // Makes both ends exactly equal, with no rounding left between them.
  v[n] = v[0];
}

// Gives keys + 1 values, the last a copy of the first so that the loop closes exactly. With 5
// samples and 8 keys, key 3 falls at 1.5, halfway between samples 1 and 2.
std::vector<double> resample(const std::vector<double> &v, int keys) {
  std::vector<double> out;
  if (v.empty() || keys < 1) return out;
  double n = static_cast<double>(v.size() - 1);
  for (int k = 0; k <= keys; ++k) {
    if (k == keys) {
      out.push_back(out.front());
      break;
    }
    double x = n * k / keys;
    size_t i = static_cast<size_t>(std::floor(x));
    // A single sample has no right neighbour to blend with, so it is repeated.
    if (i >= v.size() - 1) {
      out.push_back(v.back());
      continue;
    }
    double u = x - static_cast<double>(i);
    out.push_back(v[i] + (v[i + 1] - v[i]) * u);
  }
  return out;
}

// Shifts each angle by whole turns to lie nearest its predecessor: 3.1 followed by -3.1 becomes
// 3.1 followed by about 3.183. It must run from front to back, since each step builds on the angle
// already corrected.
void unwrap(std::vector<double> &a) {
  for (size_t i = 1; i < a.size(); ++i) {
    double d = a[i] - a[i - 1];
    a[i] -= 2.0 * kPi * std::nearbyint(d / (2.0 * kPi));
  }
}

// Returns, for n + 1 evenly spaced moments of the new cycle, which fraction of the recorded cycle
// to read there. The inputs are foot heights that are exactly 0 on the ground, as convert prepares
// them. An empty result means the steps do not fit the pattern, and sample_at then spaces the keys
// evenly.
std::vector<double> swing_warp(const std::vector<double> &left, const std::vector<double> &right, int keys) {
  std::vector<double> none;
  size_t n = left.size() - 1; // samples 0..n, n the same as 0
  if (n < 4 || right.size() != left.size()) return none;
  auto up = [&](const std::vector<double> &h, size_t i) { return h[i % n] > 0; };
  // First sample from `from` on (circularly) where the foot is up (or down).
  auto next = [&](const std::vector<double> &h, size_t from, bool want) -> std::optional<size_t> {
    // The index returned is not wrapped, so events found one after another keep rising even past
    // the end of the loop; only the height lookup wraps.
    for (size_t k = 0; k < n; ++k)
      if (up(h, from + k) == want) return from + k;
    return std::nullopt;
  };
  // Starting from a sample on the ground makes the next one up a true lift-off. Starting at 0
  // could land in the middle of a swing.
  std::optional<size_t> down_l = next(left, 0, false);
  if (!down_l) return none;
  std::optional<size_t> lift_l = next(left, *down_l, true);
  if (!lift_l) return none;
  std::optional<size_t> land_l = next(left, *lift_l, false);
  if (!land_l) return none;
  std::optional<size_t> lift_r = next(right, *land_l, true);
  if (!lift_r) return none;
  std::optional<size_t> land_r = next(right, *lift_r, false);
  // The right foot must be down again by the next left lift-off, or the two swings do not fit into
  // one cycle.
  if (!land_r || *land_r > *lift_l + n) return none;
  // The lift-off is the last sample down, the landing the first one down again.
  double x[5] = {static_cast<double>(*lift_l) - 1, static_cast<double>(*land_l), static_cast<double>(*lift_r) - 1,
                 static_cast<double>(*land_r), static_cast<double>(*lift_l) - 1 + n};
  // Each foot is still down at the key where it lifts, and down again at the
  // first key from the half (left) or the cycle's end (right) on, so keys
  // read linearly never move it while the clock holds it.
  double k = keys;
  // With 30 keys, the release at 1.25 gives key 3 for the left lift-off (0.1), and 16.25 gives key
  // 18 for the right one (0.6).
  double lift_left = (std::ceil(kRelease * k) + 1) / k, lift_right = (std::ceil((0.5 + kRelease) * k) + 1) / k;
  // Half a key early, so that the key at the half already reads a grounded foot. With 30 keys the
  // landings fall at 14.5/30 and 29.5/30.
  double land_left = (std::floor(0.5 * k) - 0.5) / k, land_right = (k - 0.5) / k;
  double y[5] = {lift_left, land_left, lift_right, land_right, 1.0 + lift_left};
  // Too few keys leave no room for the swings: with 2 keys the left lift-off would fall at 1 and
  // its landing at 0.25.
  for (int i = 0; i < 4; ++i)
    if (!(y[i + 1] > y[i])) return none;
  // Fails when the right foot is already up as the left one lands, as in a run: lift_r then equals
  // land_l, and x[2] falls one below x[1].
  for (int i = 0; i < 4; ++i)
    if (!(x[i + 1] > x[i])) return none;
  std::vector<double> out;
  for (size_t k = 0; k <= n; ++k) {
    double u = static_cast<double>(k) / static_cast<double>(n);
    // Moments before the first lift-off belong to the stretch that began in the cycle before. With
    // 30 keys, 0.05 becomes 1.05 and falls between the right landing at about 0.983 and the next
    // left lift-off at 1.1.
    if (u < y[0]) u += 1.0;
    int i = 0;
    while (i < 3 && u >= y[i + 1]) ++i;
    double pos = x[i] + (x[i + 1] - x[i]) * (u - y[i]) / (y[i + 1] - y[i]);
    // The x values run past n when a step crosses the loop's end, so the position is brought back
    // into the recorded cycle.
    pos = std::fmod(pos, static_cast<double>(n));
    if (pos < 0) pos += static_cast<double>(n);
    out.push_back(pos / static_cast<double>(n));
  }
  return out;
}

// Reads one channel at the key times through the warp. An empty warp means plain even spacing. The
// channel must already be a closed loop, because the last sample stands for the same moment as the
// first.
std::vector<double> sample_at(const std::vector<double> &v, const std::vector<double> &warp, int keys) {
  if (warp.empty()) return resample(v, keys);
  std::vector<double> out;
  size_t n = v.size() - 1, w = warp.size() - 1;
  for (int k = 0; k <= keys; ++k) {
    if (k == keys) {
      out.push_back(out.front());
      break;
    }
    // The warp is given at w + 1 evenly spaced points: interpolate it, then v.
    double t = static_cast<double>(k) / keys * static_cast<double>(w);
    // The clamp keeps the right neighbour inside the list should rounding reach the last point; j
    // below is limited for the same reason.
    size_t i = std::min(static_cast<size_t>(t), w - 1);
    double a = warp[i], b = warp[i + 1];
    // From 0.9 to 0.1 the cycle moves on by 0.2, not back by 0.8. Raising b to 1.1 puts the
    // midpoint at 1.0, which wraps to 0, where plain blending would read 0.5, the opposite side of
    // the cycle.
    if (b < a - 0.5) b += 1.0; // the warp wraps round between these points
    double x = std::fmod(a + (b - a) * (t - static_cast<double>(i)), 1.0) * static_cast<double>(n);
    size_t j = std::min(static_cast<size_t>(x), n - 1);
    out.push_back(v[j] + (v[j + 1] - v[j]) * (x - static_cast<double>(j)));
  }
  return out;
}

// Stops at the first bad value in frame order, so the error names the earliest frame. Only the
// three rows that hold rotation and position are tested, and a clip without frames passes.
bool clip_is_sound(const Clip &clip, std::string *error) {
  for (size_t f = 0; f < clip.world.size(); ++f)
    for (size_t j = 0; j < clip.world[f].size(); ++j)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
          double v = clip.world[f][j].m[r][c];
          if (!std::isfinite(v) || std::abs(v) > 1e6) {
            *error = "the recording holds a value that is " + std::string(std::isfinite(v) ? "too large" : "not a finite number") +
                     " (joint " + clip.joints[j] + ", frame " + std::to_string(f) + ")";
            return false;
          }
        }
  return true;
}

// Turns one recorded cycle into looping keys for the walk's parts. Rotations are taken as changes
// from the rest pose, expressed in the walk's own axes and then relative to the parent part; after
// that the channels are closed into loops, retimed and sampled. The map must hold a joint for each
// required part, as map_joints ensures.
std::optional<Walk> convert(const Clip &clip, const JointMap &m, const Cycle &cycle, double fps, std::string *error) {
  int n = static_cast<int>(clip.world.size());
  if (cycle.from < 0 || cycle.to >= n || cycle.to - cycle.from < 2) {
    *error = "the cycle " + std::to_string(cycle.from) + ":" + std::to_string(cycle.to) + " is not within frames 0 to " +
             std::to_string(n - 1) + " (FROM:TO, TO the first frame of the next cycle, at least 2 frames later)";
    return std::nullopt;
  }
  // Written as a negated range so that a NaN, which fails every comparison, is refused too.
  if (!(fps >= 1 && fps <= 1000)) {
    *error = "--fps must be between 1 and 1000";
    return std::nullopt;
  }
  double leg = leg_length(clip, m);
  // Units: a leg longer than 5 units means the file counts in centimetres.
  double unit = clip.unit > 0 ? clip.unit : (leg > 5.0 ? 0.01 : 1.0);
  int a = cycle.from, b = cycle.to, len = b - a;
  int root = m.joint[kRoot];
  kvh::Vec3 start = position(clip.world[a][root]), end = position(clip.world[b][root]);
  double travel = horizontal(start, end);
  if (travel < 0.1 * leg) {
    *error = "the body does not travel in the cycle " + std::to_string(a) + ":" + std::to_string(b) +
             ", so it has no walking direction";
    return std::nullopt;
  }
  // The walk's direction becomes -Z (heading 0), and so does the facing of the rest pose.
  kvh::Mat4 align = turn(-heading_of(end[0] - start[0], end[2] - start[2]));
  // Adding the ankle-to-ball vectors of both feet lets their outward turns cancel, leaving the way
  // the body faces at rest.
  kvh::Vec3 facing{0, 0, 0};
  for (int side : {kFootL, kFootR}) {
    // Relies on each ball's part number being its foot's plus 2.
    kvh::Vec3 ankle = position(clip.rest[m.joint[side]]), ball = position(clip.rest[m.joint[side + 2]]);
    for (int c = 0; c < 3; ++c) facing[c] += ball[c] - ankle[c];
  }
  kvh::Mat4 rest_turn = turn(-heading_of(facing[0], facing[2]));
  kvh::Mat4 rest_back = transpose(rest_turn);

  FootTrack left = track_foot(clip, m.joint[kFootL], m.joint[kBallL], leg);
  FootTrack right = track_foot(clip, m.joint[kFootR], m.joint[kBallR], leg);
  const double lifted = kContact * leg; // the contact height: a foot below it is on the ground

  std::vector<double> ankle_y(static_cast<size_t>(n));
  for (int f = 0; f < n; ++f)
    ankle_y[f] = 0.5 * (clip.world[f][m.joint[kFootL]].m[1][3] + clip.world[f][m.joint[kFootR]].m[1][3]);
  // The ground is an ankle height, just like rest_ground below, so the root's height in motion and
  // at rest are measured from the same level.
  double ground = percentile(ankle_y, 0.05);
  double rest_ground = 0.5 * (position(clip.rest[m.joint[kFootL]])[1] + position(clip.rest[m.joint[kFootR]])[1]);
  double rest_height = std::nearbyint((position(clip.rest[root])[1] - rest_ground) * unit * 1e6) / 1e6;

  // channels[part][channel][i], i = 0..len over the recorded cycle
  std::vector<std::array<std::vector<double>, 6>> ch(kPartCount);
  for (auto &part : ch)
    for (auto &c : part) c.assign(static_cast<size_t>(len + 1), 0.0);

  Walk walk;
  walk.root_low = 1e300;
  walk.root_high = -1e300;
  for (int i = 0; i <= len; ++i) {
    int f = a + i;
    const std::vector<kvh::Mat4> &w = clip.world[f];
    std::array<kvh::Mat4, kPartCount> q;
    for (int p = 0; p < kPartCount; ++p) {
      int j = m.joint[p];
      if (j < 0) continue;
      // The turn the joint has made since the rest pose, in the recording's world axes. It does
      // not depend on how the file orients its joints, which differs from one skeleton to another.
      kvh::Mat4 delta = kvh::mat_mul(rotation(w[j]), transpose(rotation(clip.rest[j])));
      // Takes that turn into the walk's axes: a body that keeps its rest pose while facing along
      // the walk comes out as no rotation at all.
      q[p] = kvh::mat_mul(kvh::mat_mul(align, delta), rest_back);
    }
    kvh::Vec3 r = position(w[root]);
    for (int p = 0; p < kPartCount; ++p) {
      if (m.joint[p] < 0) continue;
      // A part with no joint has no q, so the nearest mapped ancestor stands in. With the presets
      // the hip is unmapped, and the chest is therefore taken relative to the root.
      int parent = kParts[p].parent;
      while (parent >= 0 && m.joint[parent] < 0) parent = kParts[parent].parent;
      kvh::Mat4 local = parent < 0 ? q[p] : kvh::mat_mul(transpose(q[parent]), q[p]);
      kvh::Vec3 angles = kvh::rotation_angles(local);
      for (int c = 0; c < 3; ++c) ch[p][3 + c][i] = angles[c];
    }
    kvh::Vec3 rp = kvh::mat_apply(align, r);
    ch[kRoot][0][i] = rp[0] * unit;
    // The height can come from the unturned position because align turns about the vertical axis
    // only.
    ch[kRoot][1][i] = (r[1] - ground) * unit;
    ch[kRoot][2][i] = rp[2] * unit;
    walk.root_low = std::min(walk.root_low, ch[kRoot][1][i]);
    walk.root_high = std::max(walk.root_high, ch[kRoot][1][i]);
    for (int side : {kFootL, kFootR}) {
      const FootTrack &t = side == kFootL ? left : right;
      kvh::Vec3 off = position(w[m.joint[side]]);
      // The feet are stored relative to the root, so the body's travel does not show in their
      // channels.
      for (int c = 0; c < 3; ++c) off[c] -= r[c];
      kvh::Vec3 o = kvh::mat_apply(align, off);
      ch[side][0][i] = o[0] * unit;
      // Heights start at the contact height and are cut off at 0, so a foot on the ground reads
      // exactly 0, which is what swing_warp tests for. With a leg of 0.9 the limit is 0.0315, and
      // a lift of 0.1315 gives 0.1.
      ch[side][1][i] = std::max(0.0, t.lift[f] - lifted) * unit;
      ch[side][2][i] = o[2] * unit;
      int ik = side == kFootL ? kIKToeL : kIKToeR;
      ch[ik][1][i] = ch[side][1][i];
    }
  }
  // Angles run on continuously, every channel but the feet's heights closes
  // its loop (which takes the travel out of the root), and the root's
  // forward and side motion centre on the spot.
  for (int p = 0; p < kPartCount; ++p)
    for (int c = 0; c < 6; ++c) {
      std::vector<double> &v = ch[p][c];
      // Must come before the loop is closed, or a jump of a full turn would be taken for drift and
      // spread over the whole cycle.
      if (c >= 3) unwrap(v);
      // Spreading a drift would push grounded samples away from 0, so for heights only the last
      // sample is replaced.
      bool height = c == 1 && p != kRoot;
      if (height)
        v[len] = v[0];
      else
        close_loop(v);
    }
  for (int c : {0, 2}) {
    double mean = 0;
    // Leaves out the last sample, which repeats the first and would count it twice.
    for (int i = 0; i < len; ++i) mean += ch[kRoot][c][i];
    mean /= len;
    for (double &v : ch[kRoot][c]) v -= mean;
  }

  // Retime the steps to the plug-in's stride clock, which lets the left foot
  // move only in the first half of the cycle and the right only in the
  // second, each a little after the half begins: the swings (where a foot is
  // off the ground) are moved there, the stretches between them stretched
  // or squeezed to fit.
  walk.seconds = len / clip.fps;
  // A cycle of 1.1 s at 30 fps becomes 33 keys.
  walk.keys = std::max(2, static_cast<int>(std::lround(walk.seconds * fps)));
  // Must follow the closing of the loops, since the warp treats the last sample as the first one
  // again.
  std::vector<double> at = swing_warp(ch[kFootL][1], ch[kFootR][1], walk.keys);
  walk.travel = travel * unit;
  walk.rest_height = rest_height;
  walk.cycle = cycle;
  for (int p = 0; p < kPartCount; ++p) {
    kvh::WalkPartKeys part;
    part.name = kParts[p].rig;
    int parent = kParts[p].parent;
    // The parent is named even when it has no joint. Its own channels then stay 0, so a rotation
    // taken from a higher ancestor still holds beneath it.
    part.parent = parent >= 0 ? kParts[parent].rig : "";
    int j = m.joint[p];
    if (p == kRoot) {
      part.rest[1] = rest_height;
    } else if (j >= 0) {
      // Rest offsets are taken from the parent's joint, or from the root's when the parent has
      // none.
      int pj = parent >= 0 && m.joint[parent] >= 0 ? m.joint[parent] : root;
      kvh::Vec3 off = position(clip.rest[j]), base = position(clip.rest[pj]);
      for (int c = 0; c < 3; ++c) off[c] -= base[c];
      off = kvh::mat_apply(rest_turn, off);
      for (int c = 0; c < 3; ++c) part.rest[c] = tidy_metres(off[c] * unit);
      // Parts in the walking frame stand on the ground, so their rest height counts from there and
      // not from the root.
      if (parent < 0) part.rest[1] = tidy_metres((position(clip.rest[j])[1] - rest_ground) * unit);
    }
    std::array<std::vector<double>, 6> keyed;
    // Every channel of every part goes through the same warp, which keeps the body in time with
    // the moved steps.
    for (int c = 0; c < 6; ++c) keyed[c] = sample_at(ch[p][c], at, walk.keys);
    for (int k = 0; k <= walk.keys; ++k)
      part.keys.push_back({keyed[0][k], keyed[1][k], keyed[2][k], keyed[3][k], keyed[4][k], keyed[5][k]});
    // Heights of the feet are keyed linearly: a foot on the ground stays exactly on it between keys.
    for (int c = 0; c < 6; ++c) part.curves[c] = c == 1 && p != kRoot ? kvh::kCurveLinear : kvh::kCurveSpline;
    walk.parts.push_back(part);
  }

  // Stride and steps: how far the left foot goes in the cycle, and the feet's
  // distance along the walk where each lands.
  auto along = [&](int f, int joint) { return -kvh::mat_apply(align, position(clip.world[f][joint]))[2]; };
  // 0 doubles as "not found yet", so only the first landing of each foot is measured. A foot with
  // no landing in range is reported as 0.
  walk.step_left = walk.step_right = 0;
  double stride = (along(b, m.joint[kFootL]) - along(a, m.joint[kFootL])) * unit;
  // Searches up to one cycle past the end, because a landing may fall outside the cycle taken: for
  // 10:40 it looks at frames 11 to 70, as far as the clip reaches.
  for (int f = a + 1; f <= std::min(b + len, n - 1); ++f) {
    if (left.down[f] && !left.down[f - 1] && walk.step_left == 0)
      walk.step_left = (along(f, m.joint[kFootL]) - along(f, m.joint[kFootR])) * unit;
    if (right.down[f] && !right.down[f - 1] && walk.step_right == 0)
      walk.step_right = (along(f, m.joint[kFootR]) - along(f, m.joint[kFootL])) * unit;
  }

  walk.report.push_back("frames taken: " + std::to_string(a) + " to " + std::to_string(b) + " of " + std::to_string(n) +
                        " (" + std::to_string(len) + " frames at " + fixed(clip.fps, 2) + " fps, " +
                        fixed(walk.seconds, 3) + " s)");
  walk.report.push_back("cycle: " + std::to_string(walk.keys) + " frames at " + fixed(fps, 0) + " fps, " +
                        fixed(walk.travel, 3) + " m travelled");
  walk.report.push_back("stride: " + fixed(stride, 3) + " m (the left foot's travel in the cycle); steps " +
                        fixed(walk.step_left, 3) + " m left, " + fixed(walk.step_right, 3) + " m right");
  walk.report.push_back("root height: rest " + fixed(rest_height, 3) + " m, " + fixed(walk.root_low, 3) + " to " +
                        fixed(walk.root_high, 3) + " m in the cycle" +
                        (unit != 1.0 ? " (file units taken as " + fixed(unit, 2) + " m)" : ""));
  std::string used = "joints used (" + m.preset + "):";
  // The IK toes are left out of the list because they only repeat the joints of the balls.
  for (int p = 0; p < kPartCount; ++p)
    if (p != kIKToeL && p != kIKToeR)
      used += std::string(" ") + kParts[p].key + "=" + (m.joint[p] >= 0 ? clip.joints[m.joint[p]] : "-");
  walk.report.push_back(used);
  return walk;
}

}  // namespace kalvern::mocap
