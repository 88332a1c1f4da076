/* The sample gaits.  A cycle runs from phase 0 to 1 and is played at the
   stride clock's phase: the right foot strikes the ground at 0 and the left
   at 0.5, each heel first.  The foot then rolls down flat, rolls up over the
   ball with the toes flat, and swings clear of the ground to its next strike.
   The root is lowest around the strikes (double support) and highest at
   mid-swing, so it bobs twice per stride.  The arms swing against the legs:
   the left arm is forward while the left leg is back.  The last key repeats
   the first, so the cycle closes. */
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
  int frames;    /* frames per cycle (two steps) */
  double stride; /* length of one step */
  double bob;    /* how far the root drops at double support */
  double sway;   /* side sway of the root */
  double lift;   /* the foot's lowest part at mid-swing */
  double clear;  /* ... and all through the swing */
  double strike; /* the foot's pitch at heel strike, toes up (radians) */
  double settle; /* how long the forefoot takes to come down (phase) */
  double push;   /* the heel's rise about the ball when the foot is carried off (radians) */
  double tip;    /* the foot's pitch, toes down, early in the swing (radians) */
  double arm;    /* arm swing (radians) */
  double elbow;  /* lower arm bend */
  double twist;  /* hip turn; the chest turns against it */
  double lean;   /* forward lean of the chest */
};

/* The stroll and the brisk walk keep every foot part over 5 cm clear of the
   ground all through the swing: lower, a part moving that fast is seen to
   skate.  The shuffle barely lifts its feet. */
const Gait kGaits[] = {
    {"Stroll.txt", 32, 0.55, 0.030, 0.020, 0.09, 0.065, 0.20, 0.15, 0.25, 0.50, 0.30, 0.25, 0.08, 0.05},
    {"BriskWalk.txt", 24, 0.75, 0.045, 0.015, 0.12, 0.065, 0.24, 0.16, 0.25, 0.60, 0.50, 0.45, 0.12, 0.12},
    {"TiredShuffle.txt", 40, 0.35, 0.015, 0.035, 0.03, 0.02, 0.05, 0.06, 0.12, 0.20, 0.10, 0.15, 0.04, 0.30},
};

/* Rounded to millionths, so every platform's sine gives the same text. */
double tidy(double v) {
  double r = std::nearbyint(v * 1e6) / 1e6;
  return r == 0.0 ? 0.0 : r;
}

/* When the feet touch the ground.  The stride clock carries a foot from one
   marker to the next by fading it toward its rest beside the Master: with
   the instance's default "ReleaseFoot" (0.6) and "PlaceFoot" (0.5) the fade
   lets a foot go 1/24 of a cycle after the other foot has landed and sets it
   down on its next marker half a cycle after the other foot did.  Each foot's
   phase u counts from its own heel strike (the right foot strikes at cycle
   phase 0, the left at 0.5): the foot is carried off at kRelease and lands
   at u = 1.  The fade moves it along the ground at full pace from its first
   frame and up to its last, so whatever still touches the ground then must
   leave it at once, and the heel comes down at once. */
constexpr double kRelease = 0.5 + 1.0 / 24.0;
constexpr double kHeelOff = 0.2; /* the heel starts to rise */
/* The lift-off and the drop onto the heel: quick, but no quicker than a
   swinging foot moves along (about three times the Master's pace). */
constexpr double kPop = 0.015;
constexpr double kDrop = 0.015;

/* The foot, in the walk's units (the root stands at 1): the ball and the toe
   tips of the demo's character (0.12 and 0.06 on a root 0.95 high) ahead of
   the foot's own point, which stands under the ankle, and the heel behind
   that point (where the 3D view draws it). */
constexpr double kBall = 0.12 / 0.95;
constexpr double kToes = 0.06 / 0.95;
constexpr double kHeel = 0.4 * kBall;

/* How far the foot is into its phase: 0 at its heel strike. */
double foot_phase(double phase, double strike) {
  double u = phase - strike;
  return u < 0 ? u + 1.0 : u;
}

double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

/* A foot's pose below the knee: the height of the foot's own point (on the
   ground at rest), its pitch (positive lifts the toes), the bend at the ball
   (positive lifts the toes against the foot). */
struct FootRoll {
  double height = 0, pitch = 0, bend = 0;
};

/* A planted foot's point stays over its marker, so rolling on the heel or
   the ball moves the ball and the toe tips along the ground by their
   distance from that point x (1 - cos pitch).  The pitch is shaped so that
   they creep at an even pace (after a gentle start): 0 to 1 over s. */
double even_creep(double s) {
  constexpr double a = 0.15;
  s = std::clamp(s, 0.0, 1.0);
  return (s < a ? s * s / (2 * a) : s - a / 2) / (1 - a / 2);
}

/* The pitch whose 1 - cos is that share of the largest angle's. */
double creeping_pitch(double largest, double share) { return std::acos(1 - (1 - std::cos(largest)) * share); }

/* The height of the foot's lowest place (its point, heel, ball or toe tips)
   above its point: 0 or less. */
double lowest_of_foot(double pitch, double bend) {
  double heel = -kHeel * std::sin(pitch);
  double ball = kBall * std::sin(pitch);
  double toe = ball + kToes * std::sin(pitch + bend);
  return std::min({0.0, heel, ball, toe});
}

/* Heel strike, the forefoot lowered on the heel, foot flat, heel-off over
   the ball with the toes flat on the ground, the lift-off, and the swing
   clear of the ground to the next strike, toes up. */
FootRoll foot_roll(const Gait &g, double u) {
  FootRoll f;
  if (u < g.settle) {
    f.pitch = creeping_pitch(g.strike, 1 - u / g.settle);
    f.height = kHeel * std::sin(f.pitch);
  } else if (u < kHeelOff) {
    /* flat */
  } else if (u < kRelease) {
    double theta = creeping_pitch(g.push, even_creep((u - kHeelOff) / (kRelease - kHeelOff)));
    f.pitch = -theta;
    f.bend = theta;
    f.height = kBall * std::sin(theta);
  } else if (u < kRelease + kPop) {
    /* Lifted off straight up, as it is. */
    f.pitch = -g.push;
    f.bend = g.push;
    f.height = kBall * std::sin(g.push) + g.clear * (u - kRelease) / kPop;
  } else {
    /* The toes point down, then up for the strike; the toes straighten. */
    double s = (u - kRelease - kPop) / (1 - kRelease - kPop - kDrop);
    f.pitch = s < 0.1 ? -g.push - (g.tip - g.push) * smoothstep(s / 0.1)
                      : -g.tip + (g.strike + g.tip) * smoothstep((s - 0.1) / 0.75);
    f.bend = g.push * (1 - smoothstep(s / 0.3));
    double clear = u < 1 - kDrop ? g.clear + (g.lift - g.clear) * std::sin(kPi * s) : g.clear * (1 - u) / kDrop;
    f.height = clear - lowest_of_foot(f.pitch, f.bend);
  }
  return f;
}

/* The phases a foot's parts are keyed at besides the whole frames: the
   release and landing, and the quick lift and drop around them. */
std::vector<double> roll_phases(double strike) {
  std::vector<double> out;
  for (double u : {kRelease, kRelease + kPop, 1 - kDrop}) {
    double p = u + strike;
    out.push_back(p >= 1 ? p - 1 : p);
  }
  return out;
}

/* Forward offset of a foot against the body (the walk faces -Z): ahead at
   the strike, behind when it leaves the ground. */
double foot_reach(const Gait &g, double u) {
  double half = g.stride / 2.0;
  if (u < kRelease) return -half + 2 * half * u / kRelease;
  return half * std::cos(kPi * (u - kRelease) / (1 - kRelease));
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
  int foot = -1; /* the foot it belongs to: 0 left, 1 right, -1 none */
};

Pose root(const Gait &g, double p) {
  double bob = -g.bob * 0.5 * (1.0 + std::cos(4.0 * kPi * p));
  return {{g.sway * std::sin(2.0 * kPi * p), kRestHeight + bob, 0.0, 0.5 * g.twist * std::sin(2.0 * kPi * p), g.lean * 0.3,
           -0.5 * g.sway * std::sin(2.0 * kPi * p)}};
}
/* The phase at which each foot strikes the ground: the left at 0.5, the right at 0. */
constexpr double kStrike[2] = {0.5, 0.0};
constexpr double kStrikeL = kStrike[0], kStrikeR = kStrike[1];

Pose foot(const Gait &g, double p, double strike, double side) {
  double u = foot_phase(p, strike);
  FootRoll f = foot_roll(g, u);
  return {{side, f.height, foot_reach(g, u), 0.0, f.pitch, 0.0}};
}
Pose foot_l(const Gait &g, double p) { return foot(g, p, kStrikeL, 0.1); }
Pose foot_r(const Gait &g, double p) { return foot(g, p, kStrikeR, -0.1); }
Pose ball_l(const Gait &g, double p) { return {{0, 0, 0, 0, foot_roll(g, foot_phase(p, kStrikeL)).bend, 0}}; }
Pose ball_r(const Gait &g, double p) { return {{0, 0, 0, 0, foot_roll(g, foot_phase(p, kStrikeR)).bend, 0}}; }
/* The toes follow the ball: nothing hangs below them. */
Pose toe_l(const Gait &, double) { return {{0, 0, 0, 0, 0, 0}}; }
Pose toe_r(const Gait &, double) { return {{0, 0, 0, 0, 0, 0}}; }
Pose hip(const Gait &g, double p) { return {{0, 0, 0, g.twist * std::sin(2.0 * kPi * p), 0, 0.5 * g.sway * std::sin(2.0 * kPi * p)}}; }
Pose chest(const Gait &g, double p) { return {{0, 0, 0, -g.twist * std::sin(2.0 * kPi * p), g.lean, 0}}; }
/* Forward swing is a negative pitch (the arm's front turns down toward -Z). */
Pose upper_arm_l(const Gait &g, double p) { return {{0, 0, 0, 0, -g.arm * std::cos(2.0 * kPi * p), 0.1}}; }
Pose upper_arm_r(const Gait &g, double p) { return {{0, 0, 0, 0, g.arm * std::cos(2.0 * kPi * p), -0.1}}; }
Pose lower_arm_l(const Gait &g, double p) { return {{0, 0, 0, 0, -g.elbow * (1.0 + 0.4 * std::cos(2.0 * kPi * p)), 0}}; }
Pose lower_arm_r(const Gait &g, double p) { return {{0, 0, 0, 0, -g.elbow * (1.0 - 0.4 * std::cos(2.0 * kPi * p)), 0}}; }
Pose hand_l(const Gait &g, double p) { return {{0, 0, 0, 0, -0.2 * g.arm * std::cos(2.0 * kPi * p), 0}}; }
Pose hand_r(const Gait &g, double p) { return {{0, 0, 0, 0, 0.2 * g.arm * std::cos(2.0 * kPi * p), 0}}; }
/* The IK toe goal: where the toe tips are and how they lie against the ground. */
Pose ik_toe(const Gait &g, double p, double strike, double side) {
  FootRoll f = foot_roll(g, foot_phase(p, strike));
  double ball = f.height + kBall * std::sin(f.pitch);
  double tip = ball + kToes * std::sin(f.pitch + f.bend);
  return {{side, tip, 0, 0, f.pitch + f.bend, 0}};
}
Pose ik_toe_l(const Gait &g, double p) { return ik_toe(g, p, kStrikeL, 0.1); }
Pose ik_toe_r(const Gait &g, double p) { return ik_toe(g, p, kStrikeR, -0.1); }

const Part kParts[] = {
    {"Character_Root", nullptr, {0, kRestHeight, 0}, root},
    {"Character_Foot_L", nullptr, {0.1, 0, 0}, foot_l, 0},
    {"Character_Foot_R", nullptr, {-0.1, 0, 0}, foot_r, 1},
    {"Character_IK_ToeBall_L", "Character_Foot_L", {0, 0, -kBall}, ball_l, 0},
    {"Character_IK_ToeBall_R", "Character_Foot_R", {0, 0, -kBall}, ball_r, 1},
    {"Character_FK_Toe_L", "Character_IK_ToeBall_L", {0, 0, -kToes}, toe_l, 0},
    {"Character_FK_Toe_R", "Character_IK_ToeBall_R", {0, 0, -kToes}, toe_r, 1},
    {"Character_FK_Hip", "Character_Root", {0, 0, 0}, hip},
    {"Character_FK_Chest", "Character_FK_Hip", {0, 0.35, 0}, chest},
    {"Character_FK_UpperArm_L", "Character_FK_Chest", {0.2, 0.25, 0}, upper_arm_l},
    {"Character_FK_LowerArm_L", "Character_FK_UpperArm_L", {0, -0.28, 0}, lower_arm_l},
    {"Character_FK_Hand_L", "Character_FK_LowerArm_L", {0, -0.25, 0}, hand_l},
    {"Character_FK_UpperArm_R", "Character_FK_Chest", {-0.2, 0.25, 0}, upper_arm_r},
    {"Character_FK_LowerArm_R", "Character_FK_UpperArm_R", {0, -0.28, 0}, lower_arm_r},
    {"Character_FK_Hand_R", "Character_FK_LowerArm_R", {0, -0.25, 0}, hand_r},
    {"Character_IK_Toe_L", nullptr, {0.1, 0, -kBall - kToes}, ik_toe_l, 0},
    {"Character_IK_Toe_R", nullptr, {-0.1, 0, -kBall - kToes}, ik_toe_r, 1},
};

std::string author(const Gait &g) {
  std::vector<WalkPartKeys> parts;
  for (const Part &part : kParts) {
    WalkPartKeys w;
    w.name = part.name;
    w.parent = part.parent ? part.parent : "";
    for (int c = 0; c < 3; ++c) w.rest[c] = part.rest[c];
    std::vector<double> phases;
    for (int k = 0; k <= g.frames; ++k) phases.push_back(static_cast<double>(k) / g.frames);
    /* A foot is keyed at its quick moves too (its parts below it roll
       smoothly there), and a foot's parts change linearly between keys: a
       spline through them would swing past the ground. */
    bool foot = part.foot >= 0;
    if (part.pose == foot_l || part.pose == foot_r)
      for (double p : roll_phases(kStrike[part.foot])) phases.push_back(p);
    std::sort(phases.begin(), phases.end());
    for (double p : phases) {
      double frame = tidy(p * g.frames);
      if (!w.frames.empty() && frame <= w.frames.back()) continue;
      Pose pose = part.pose(g, p >= 1.0 ? 0.0 : p);
      w.frames.push_back(frame);
      w.keys.push_back({pose.c[0], pose.c[1], pose.c[2], pose.c[3], pose.c[4], pose.c[5]});
    }
    for (int c = 0; c < 6; ++c) {
      bool linear = foot ? c != 0 && c != 2 : c == 1 && part.pose != root;
      w.curves[c] = linear ? kCurveLinear : kCurveSpline;
    }
    parts.push_back(w);
  }
  return walk_scene_text(parts);
}

}  // namespace

std::string walk_scene_text(const std::vector<WalkPartKeys> &parts) {
  Host scene; /* a scene of its own: no module, only the character */
  double last = 0;
  for (const WalkPartKeys &part : parts) {
    Obj o = scene.create_object("Null", part.name);
    if (!part.parent.empty()) scene.set_parent(o, scene.find(part.parent));
    for (int c = 0; c < 3; ++c) scene.set_static(o, c, part.rest[c]);
    for (size_t k = 0; k < part.keys.size(); ++k) {
      double frame = k < part.frames.size() ? part.frames[k] : static_cast<double>(k);
      for (int c = 0; c < 6; ++c) scene.set_key(o, frame, c, tidy(part.keys[k][c]), part.curves[c]);
      last = std::max(last, frame);
    }
    for (int c = 0; c < 6; ++c) scene.set_channel_end(o, c, kEndRepeat);
  }
  scene.set_range(0, last);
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
