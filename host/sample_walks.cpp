/* The sample gaits.  A cycle runs from phase 0 to 1: the left foot leaves
   the ground at 0 and lands at 0.5, the right foot swings from 0.5 to 1.
   Both feet are down around 0 and 0.5 (double support), where the root is
   lowest; it is highest at mid-swing, so it bobs twice per stride.  The arms
   swing against the legs: the left arm is forward while the left leg is back.
   The last key repeats the first, so the cycle closes. */
#include "sample_walks.h"
#include "safe_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "kvhost.h"
#include "scene_file.h"

namespace kvh {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRestHeight = 1.0; /* the root's static height */

struct Gait {
  const char *file;
  int frames;       /* frames per cycle (two steps) */
  double stride;    /* length of one step */
  double bob;       /* how far the root drops at double support */
  double sway;      /* side sway of the root */
  double lift;      /* highest foot lift */
  double arm;       /* arm swing (radians) */
  double elbow;     /* lower arm bend */
  double twist;     /* hip turn; the chest turns against it */
  double lean;      /* forward lean of the chest */
};

const Gait kGaits[] = {
    {"Stroll.txt", 32, 0.55, 0.030, 0.020, 0.10, 0.30, 0.25, 0.08, 0.05},
    {"BriskWalk.txt", 24, 0.75, 0.045, 0.015, 0.14, 0.50, 0.45, 0.12, 0.12},
    {"TiredShuffle.txt", 40, 0.35, 0.015, 0.035, 0.04, 0.10, 0.15, 0.04, 0.30},
};

/* Rounded to millionths, so every platform's sine gives the same text. */
double tidy(double v) {
  double r = std::nearbyint(v * 1e6) / 1e6;
  return r == 0.0 ? 0.0 : r;
}

/* The foot stays flat for the first part of its half cycle: the stride
   clock keeps a foot planted a little into it (by the default ReleaseFoot
   of 0.6, for 1/24 of the cycle) before it lets the foot's own motion in.
   The feet's heights are keyed linearly, so the flat stretch between keys
   is exactly flat and the lift starts after the last flat key. */
constexpr double kLiftDelay = 0.075;

/* Height of a foot that swings from phase start to start + 0.5. */
double foot_lift(const Gait &g, double phase, double start) {
  double u = phase - start;
  if (u < 0) u += 1.0;
  if (u < kLiftDelay || u >= 0.5) return 0.0;
  return g.lift * std::sin(kPi * (u - kLiftDelay) / (0.5 - kLiftDelay));
}

/* Forward offset of a foot against the body: behind at lift-off, ahead at landing. */
double foot_reach(const Gait &g, double phase, double start) {
  double u = phase - start;
  if (u < 0) u += 1.0;
  double half = g.stride / 2.0;
  return u < 0.5 ? -half * std::cos(2.0 * kPi * u) : half * std::cos(2.0 * kPi * (u - 0.5));
}

/* Toe bend: strongest just before lift-off. */
double toe_bend(double phase, double start) {
  double u = phase - start;
  if (u < 0) u += 1.0;
  double before = 1.0 - u; /* time left to lift-off, wrapping round */
  return before < 0.15 ? 0.5 * std::sin(kPi * (0.15 - before) / 0.15) : 0.0;
}

struct Pose {
  double c[6]; /* X, Y, Z, heading, pitch, bank */
};

/* The seventeen parts in the import's order, with their pose at a phase. */
struct Part {
  const char *name;
  const char *parent;
  double rest[3];
  Pose (*pose)(const Gait &, double);
};

Pose root(const Gait &g, double p) {
  double bob = -g.bob * 0.5 * (1.0 + std::cos(4.0 * kPi * p));
  return {{g.sway * std::sin(2.0 * kPi * p), kRestHeight + bob, 0.0, 0.5 * g.twist * std::sin(2.0 * kPi * p), g.lean * 0.3,
           -0.5 * g.sway * std::sin(2.0 * kPi * p)}};
}
Pose foot_l(const Gait &g, double p) {
  double lift = foot_lift(g, p, 0.0);
  return {{0.1, lift, foot_reach(g, p, 0.0), 0.0, -2.0 * lift, 0.0}};
}
Pose foot_r(const Gait &g, double p) {
  double lift = foot_lift(g, p, 0.5);
  return {{-0.1, lift, foot_reach(g, p, 0.5), 0.0, -2.0 * lift, 0.0}};
}
Pose ball_l(const Gait &, double p) { return {{0, 0, 0, 0, toe_bend(p, 0.0) * 0.6, 0}}; }
Pose ball_r(const Gait &, double p) { return {{0, 0, 0, 0, toe_bend(p, 0.5) * 0.6, 0}}; }
Pose toe_l(const Gait &, double p) { return {{0, 0, 0, 0, toe_bend(p, 0.0), 0}}; }
Pose toe_r(const Gait &, double p) { return {{0, 0, 0, 0, toe_bend(p, 0.5), 0}}; }
Pose hip(const Gait &g, double p) { return {{0, 0, 0, g.twist * std::sin(2.0 * kPi * p), 0, 0.5 * g.sway * std::sin(2.0 * kPi * p)}}; }
Pose chest(const Gait &g, double p) { return {{0, 0, 0, -g.twist * std::sin(2.0 * kPi * p), g.lean, 0}}; }
/* Forward swing is a negative pitch (the arm's front turns down toward -Z). */
Pose upper_arm_l(const Gait &g, double p) { return {{0, 0, 0, 0, -g.arm * std::cos(2.0 * kPi * p), 0.1}}; }
Pose upper_arm_r(const Gait &g, double p) { return {{0, 0, 0, 0, g.arm * std::cos(2.0 * kPi * p), -0.1}}; }
Pose lower_arm_l(const Gait &g, double p) { return {{0, 0, 0, 0, -g.elbow * (1.0 + 0.4 * std::cos(2.0 * kPi * p)), 0}}; }
Pose lower_arm_r(const Gait &g, double p) { return {{0, 0, 0, 0, -g.elbow * (1.0 - 0.4 * std::cos(2.0 * kPi * p)), 0}}; }
Pose hand_l(const Gait &g, double p) { return {{0, 0, 0, 0, -0.2 * g.arm * std::cos(2.0 * kPi * p), 0}}; }
Pose hand_r(const Gait &g, double p) { return {{0, 0, 0, 0, 0.2 * g.arm * std::cos(2.0 * kPi * p), 0}}; }
Pose ik_toe_l(const Gait &g, double p) { return {{0, 0.5 * foot_lift(g, p, 0.0), 0, 0, toe_bend(p, 0.0), 0}}; }
Pose ik_toe_r(const Gait &g, double p) { return {{0, 0.5 * foot_lift(g, p, 0.5), 0, 0, toe_bend(p, 0.5), 0}}; }

const Part kParts[] = {
    {"Character_Root", nullptr, {0, kRestHeight, 0}, root},
    {"Character_Foot_L", nullptr, {0.1, 0, 0}, foot_l},
    {"Character_Foot_R", nullptr, {-0.1, 0, 0}, foot_r},
    {"Character_IK_ToeBall_L", "Character_Foot_L", {0, 0, -0.12}, ball_l},
    {"Character_IK_ToeBall_R", "Character_Foot_R", {0, 0, -0.12}, ball_r},
    {"Character_FK_Toe_L", "Character_IK_ToeBall_L", {0, 0, -0.06}, toe_l},
    {"Character_FK_Toe_R", "Character_IK_ToeBall_R", {0, 0, -0.06}, toe_r},
    {"Character_FK_Hip", "Character_Root", {0, 0, 0}, hip},
    {"Character_FK_Chest", "Character_FK_Hip", {0, 0.35, 0}, chest},
    {"Character_FK_UpperArm_L", "Character_FK_Chest", {0.2, 0.25, 0}, upper_arm_l},
    {"Character_FK_LowerArm_L", "Character_FK_UpperArm_L", {0, -0.28, 0}, lower_arm_l},
    {"Character_FK_Hand_L", "Character_FK_LowerArm_L", {0, -0.25, 0}, hand_l},
    {"Character_FK_UpperArm_R", "Character_FK_Chest", {-0.2, 0.25, 0}, upper_arm_r},
    {"Character_FK_LowerArm_R", "Character_FK_UpperArm_R", {0, -0.28, 0}, lower_arm_r},
    {"Character_FK_Hand_R", "Character_FK_LowerArm_R", {0, -0.25, 0}, hand_r},
    {"Character_IK_Toe_L", nullptr, {0.1, 0, -0.18}, ik_toe_l},
    {"Character_IK_Toe_R", nullptr, {-0.1, 0, -0.18}, ik_toe_r},
};

std::string author(const Gait &g) {
  std::vector<WalkPartKeys> parts;
  for (const Part &part : kParts) {
    WalkPartKeys w;
    w.name = part.name;
    w.parent = part.parent ? part.parent : "";
    for (int c = 0; c < 3; ++c) w.rest[c] = part.rest[c];
    for (int k = 0; k <= g.frames; ++k) {
      double phase = k == g.frames ? 0.0 : static_cast<double>(k) / g.frames;
      Pose pose = part.pose(g, phase);
      w.keys.push_back({pose.c[0], pose.c[1], pose.c[2], pose.c[3], pose.c[4], pose.c[5]});
    }
    for (int c = 0; c < 6; ++c) w.curves[c] = c == 1 && part.pose != root ? kCurveLinear : kCurveSpline;
    parts.push_back(w);
  }
  return walk_scene_text(parts);
}

}  // namespace

std::string walk_scene_text(const std::vector<WalkPartKeys> &parts) {
  Host scene; /* a scene of its own: no module, only the character */
  size_t last = 0;
  for (const WalkPartKeys &part : parts) {
    Obj o = scene.create_object("Null", part.name);
    if (!part.parent.empty()) scene.set_parent(o, scene.find(part.parent));
    for (int c = 0; c < 3; ++c) scene.set_static(o, c, part.rest[c]);
    for (size_t k = 0; k < part.keys.size(); ++k)
      for (int c = 0; c < 6; ++c) scene.set_key(o, static_cast<double>(k), c, tidy(part.keys[k][c]), part.curves[c]);
    for (int c = 0; c < 6; ++c) scene.set_channel_end(o, c, kEndRepeat);
    if (!part.keys.empty()) last = std::max(last, part.keys.size() - 1);
  }
  scene.set_range(0, static_cast<double>(last));
  return write_scene_text(scene);
}

std::vector<SampleWalk> sample_walks() {
  std::vector<SampleWalk> out;
  for (const Gait &g : kGaits) out.push_back({g.file, author(g)});
  return out;
}

bool write_sample_walks(const std::filesystem::path &dir, std::string *error) {
  for (const SampleWalk &walk : sample_walks())
    if (!write_text_safely(dir / walk.file, walk.text, error)) return false;
  return true;
}

}  // namespace kvh
