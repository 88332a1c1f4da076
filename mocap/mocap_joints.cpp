// The walk's seventeen parts and the joints of a recording that drive them:
// the presets for the usual namings and the map files (see mocap.h).
#include <sstream>

#include "mocap.h"

namespace kalvern::mocap {
namespace {

// Decides which joint of a recording drives each part of the walk. Constant tables indexed by part
// hold the names, keys and parents, and the small accessors hand these out. map_joints reads a map
// text if there is one, else tries the presets in turn; both ways look names up through resolve
// and end in finish_map, which fills the IK toes from the toe balls. The caller gets a complete
// map, or nothing and a message in *error.
struct PartInfo {
  const char *rig;
  const char *key;
  int parent; // the walk part whose frame the rotation is relative to; -1: the walking frame
};
// Rows are reached by part index, so their order must match the part constants. The same holds for
// kPartWords and for each preset's joint list: a row moved in one table alone would pair a part
// with another's name.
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
// Order matters when no preset is asked for, as the first one that fits completely is taken.
// Alternatives are listed by preference, so "Chest2|Chest" uses Chest only where Chest2 is absent.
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

// Checked for map files only, which may leave other parts out. A preset has to resolve each of its
// names instead.
bool required(int part) { return part == kRoot || part == kFootL || part == kFootR || part == kBallL || part == kBallR; }

// The match is exact, case included, and the first of several joints with the same name wins.
int find_joint(const Clip &clip, const std::string &name) {
  for (size_t i = 0; i < clip.joints.size(); ++i)
    if (clip.joints[i] == name) return static_cast<int>(i);
  return -1;
}

std::string trim(const std::string &s) {
  // Stripping \r lets map files with Windows line ends parse. A string of blanks only gives npos,
  // which must be caught before substr.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Resolves one part's names ("A|B", "-"); missing holds the names tried.
bool resolve(const Clip &clip, const std::string &names, int *joint, std::string *missing) {
  *joint = -1;
  // A part left at rest is a success with joint -1, so callers that need a joint must test for -1
  // themselves.
  if (names == "-") return true;
  std::stringstream ss(names);
  std::string one;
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
  // Must run after the toe balls are resolved, since it copies whatever they hold.
  m.joint[kIKToeL] = m.joint[kBallL];
  m.joint[kIKToeR] = m.joint[kBallR];
}

}  // namespace

const char *part_rig_name(int part) { return kParts[part].rig; }
const char *part_key(int part) { return kParts[part].key; }
int part_parent(int part) { return kParts[part].parent; }
const char *part_words(int part) { return kPartWords[part]; }

std::vector<std::string> preset_names() {
  std::vector<std::string> out;
  for (const Preset &p : kPresets) out.push_back(p.name);
  return out;
}

std::optional<JointMap> map_joints(const Clip &clip, const std::string &how, const std::string &map_text,
                                   std::string *error) {
  // Map text takes precedence over the presets. `how` then serves only as a label, kept in the map
  // and put at the head of error messages.
  if (!map_text.empty()) {
    JointMap m;
    m.preset = how;
    // Optional parts that the text does not name keep -1 and stay at rest.
    m.joint.fill(-1);
    std::array<bool, kPartCount> given{};
    std::stringstream ss(map_text);
    std::string line;
    int number = 0;
    while (std::getline(ss, line)) {
      ++number;
      // Without a '#', find returns npos and substr keeps the whole line. "hip = Hips # note"
      // becomes "hip = Hips". Blank and comment lines were already counted, so reported numbers
      // match the text.
      line = trim(line.substr(0, line.find('#')));
      if (line.empty()) continue;
      size_t eq = line.find('=');
      std::string key = eq == std::string::npos ? "" : trim(line.substr(0, eq));
      std::string names = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
      int part = -1;
      // The IK toe keys are refused here because finish_map would overwrite whatever they were
      // given.
      for (int p = 0; p < kPartCount; ++p)
        if (key == kParts[p].key && p != kIKToeL && p != kIKToeR) part = p;
      if (part < 0 || names.empty()) {
        *error = how + " line " + std::to_string(number) + ": expected `part = joint` with a part of root, hip, chest, "
                 "foot_l, ball_l, toe_l, upper_arm_l, lower_arm_l, hand_l (and _r), not `" + line + "`";
        return std::nullopt;
      }
      std::string missing;
      // A part named twice takes the joint of its later line, as resolve starts by resetting the
      // slot.
      if (!resolve(clip, names, &m.joint[part], &missing)) {
        *error = how + " line " + std::to_string(number) + ": the recording has no joint " + missing + " for " +
                 kPartWords[part];
        return std::nullopt;
      }
      given[part] = true;
    }
    // A line such as "root = -" marks the part as given yet leaves its joint at -1, so the joint
    // is tested too.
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
  for (const Preset &preset : kPresets) {
    // An empty `how` tries all presets; otherwise only the one of that name gets past here.
    if (!how.empty() && how != preset.name) continue;
    JointMap m;
    m.preset = preset.name;
    m.joint.fill(-1);
    int found = 0;
    std::string first_missing;
    for (int p = 0; p < kPartCount; ++p) {
      if (p == kIKToeL || p == kIKToeR) continue;
      std::string missing;
      // Parts marked "-" count as found too, so a preset lacking one joint scores 14 of 15. Only
      // the first missing joint is kept for the message.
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
    // The error comes from the preset that came closest, the earlier one on a tie.
    if (found > best_found) {
      best_found = found;
      best_error = first_missing;
    }
  }
  // Any preset tried scores at least 0, so -1 still standing means that none bears the requested
  // name.
  if (best_found < 0) {
    std::string names;
    for (const std::string &n : preset_names()) names += (names.empty() ? "" : ", ") + n;
    *error = "no joint map named " + how + ": the presets are " + names + ", or give a map file";
  } else {
    *error = best_error + "; name the joints in a map file (--map FILE)";
  }
  return std::nullopt;
}

}  // namespace kalvern::mocap
