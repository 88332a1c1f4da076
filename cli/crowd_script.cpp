// The crowd demo's script, made for a number of characters.
#include "crowd_script.h"

#include <cstdarg>
#include <cstdio>

namespace kalvern {
namespace {

// The position in this list picks a name, and only a round number tells repeats apart, so two
// equal entries would give two characters the same object names.
const char *const kNames[] = {"Bob", "Ann", "Cai", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jon", "Kim", "Lou"};
constexpr int kNameCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);

/* One rig part: its name after the prefix, its parent's, and its offset at proportion 1. */
struct Part {
  const char *name, *parent;
  double x, y, z;
};

// Each parent is Master or an earlier row, so the object lines, written in this order, name a
// parent already made. IK_Toe_L hangs from Master, and its -0.18 equals the -0.12 and -0.06 summed
// down the Foot_L chain; change them together, and likewise on the right.
const Part kParts[] = {
    {"Root", "Master", 0, 0.95, 0},           {"FK_Hip", "Root", 0, 0, 0},
    {"FK_Chest", "FK_Hip", 0, 0.3, 0},        {"FK_UpperArm_L", "FK_Chest", 0.19, 0.22, 0},
    {"FK_LowerArm_L", "FK_UpperArm_L", 0, -0.28, 0}, {"FK_Hand_L", "FK_LowerArm_L", 0, -0.25, 0},
    {"FK_UpperArm_R", "FK_Chest", -0.19, 0.22, 0},   {"FK_LowerArm_R", "FK_UpperArm_R", 0, -0.28, 0},
    {"FK_Hand_R", "FK_LowerArm_R", 0, -0.25, 0},     {"Foot_L", "Master", 0.1, 0, 0},
    {"IK_ToeBall_L", "Foot_L", 0, 0, -0.12},  {"FK_Toe_L", "IK_ToeBall_L", 0, 0, -0.06},
    {"Foot_R", "Master", -0.1, 0, 0},         {"IK_ToeBall_R", "Foot_R", 0, 0, -0.12},
    {"FK_Toe_R", "IK_ToeBall_R", 0, 0, -0.06}, {"IK_Toe_L", "Master", 0.1, 0, -0.18},
    {"IK_Toe_R", "Master", -0.1, 0, -0.18},
};

// The attribute has the compiler check the arguments against the pattern; it sits on a separate
// declaration because GCC rejects it on a definition.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
  // vsnprintf cuts the text at 511 characters, so a longer pattern must be split over several
  // calls.
  char buf[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buf, sizeof buf, pattern, args);
  va_end(args);
  return buf;
}

}  // namespace

// Builds the text character by character; lengths stay as $frames, $half and $steps, so one text
// serves any frame count. Zero characters leave only the header and the ending.
std::string crowd_script_text(int characters, bool play) {
  std::string s =
      "# The crowd demo: characters side by side, each its own size, instance,\n"
      "# markers and mix of the two sample walks.  Made by `kalvern demo --crowd N`.\n"
      "default frames 240\n"
      "let half $frames / 2\n"
      "let steps $frames // 12\n"
      "walks walks\n";
  for (int i = 0; i < characters; ++i) {
    std::string name = kNames[i % kNameCount];
    // Character 12 is Bob2 and character 24 is Bob3.
    if (i >= kNameCount) name += std::to_string(i / kNameCount + 1);
    const std::string p = name + "_";
    // 5 and 7 share no factor, so seven characters in a row get seven sizes: 0.85, 1.10, 1.00,
    // 0.90 and so on.
    const double size = 0.85 + 0.05 * ((i * 5) % 7); /* 0.85 to 1.15 */
    const double side = 1.5 * i;
    // This cycles over five values, so a pair of size and stroll first repeats after 35
    // characters.
    const double stroll = 0.2 + 0.15 * ((i * 3) % 5); /* 0.2 to 0.8 */
    s += format("\n# ---- %s: %.2f of the demo's size, %.2f of the stroll\n", name.c_str(), size, stroll);
    s += format("object %sFootsteps at %g 0 0\n", p.c_str(), side);
    s += format("object %sMaster at %g 0 0\n", p.c_str(), side);
    for (const Part &part : kParts)
      s += format("object %s%s under %s%s at %.4f %.4f %.4f\n", p.c_str(), part.name, p.c_str(), part.parent,
                  part.x * size, part.y * size, part.z * size);
    s += format("instance %s\n", name.c_str());
    s += format("control Ambler Master %sMaster\n", p.c_str());
    s += "press Ambler AutoSetup\n";
    s += format("control Ambler Footsteps %sFootsteps\n", p.c_str());
    s += "control Ambler Direction \"Negative Z\"\n";
    s += "control Ambler \"Step Amount\" $steps\n";
    s += "press Ambler Generate\n";
    s += "dialog walks/Stroll.txt\npress Ambler \"Add Walk\"\n";
    s += "dialog walks/BriskWalk.txt\npress Ambler \"Add Walk\"\n";
    /* Each instance's slider is named after the first one's, numbered. */
    std::string slider = i == 0 ? "Walks" : "Walks" + std::to_string(i);
    // The two weights sum to 1: character 1 gets 0.65 and 0.35 on Walks1.
    s += format("set %s Stroll %.2f\nset %s BriskWalk %.2f\n", slider.c_str(), stroll, slider.c_str(), 1 - stroll);
    // Speed grows with size and ends as it began: at size 1.10 it runs 0.330, 0.660, 0.330.
    s += format("key %s 0 Speed %.3f\nkey %s $half Speed %.3f\nkey %s $frames Speed %.3f\n", name.c_str(),
                0.3 * size, name.c_str(), 0.6 * size, name.c_str(), 0.3 * size);
  }
  if (!play) return s + "range 0 $frames\n";
  // The leading stars match every character's prefix, such as Bob_ and Ann_.
  s += "\n# ---- play the first character's walk and keep the results\n"
       "range 0 $frames\n"
       "track *_Root *_Foot_L *_Foot_R\n"
       "play 0 $frames\n"
       "export csv crowd.csv\n"
       "export summary summary.txt\n"
       "summary\n";
  return s;
}

}  // namespace kalvern
