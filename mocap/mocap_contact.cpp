// Foot contacts and the choice of one gait cycle (see mocap.h).  Every
// threshold is relative to the walker: lengths to the leg, speeds to the
// body's own pace, so a slow shuffle and a brisk walk are read alike.
#include <algorithm>
#include <cmath>
#include <string>

#include "mocap.h"
#include "mocap_geometry.h"

namespace kalvern::mocap {
namespace {

// A point of the foot stands on the ground while it is within this share of
// the leg of its ground height and moves along the ground slower than
// kStillPace times the body's pace plus kStillLeg leg lengths a second.
constexpr double kOnGround = 0.015;
constexpr double kStillPace = 0.5;
constexpr double kStillLeg = 0.05;
// A stretch off the ground is a step when the heel or the ball rises this
// share of the leg (more than a marker's jitter): else the foot slid.
constexpr double kStepRise = 0.01;
// Runs of contact or flight shorter than this are noise.
constexpr double kShortestRun = 0.03;
// The pace is the body's travel over this long a window, and a point's speed
// its move over this long a one.
constexpr double kPaceWindow = 1.0;
constexpr double kSpeedWindow = 0.05;
// A gait cycle lasts this long at most and at least.
constexpr double kLongestCycle = 6.0;
constexpr double kShortestCycle = 0.4;

int frames_of(const Clip &clip) { return static_cast<int>(clip.world.size()); }

// The horizontal speed of a joint at every frame: its move over a window about the frame.
std::vector<double> ground_speed(const Clip &clip, int joint, double window) {
  int n = frames_of(clip);
  int half = std::max(1, static_cast<int>(std::lround(0.5 * window * clip.fps)));
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (int f = 0; f < n; ++f) {
    int a = std::max(0, f - half), b = std::min(n - 1, f + half);
    if (b > a)
      v[f] = horizontal(position(clip.world[b][joint]), position(clip.world[a][joint])) / ((b - a) / clip.fps);
  }
  return v;
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Short runs of contact or flight take their neighbours' state.
void debounce(std::vector<bool> &down, double fps) {
  size_t shortest = static_cast<size_t>(std::max(1.0, std::ceil(kShortestRun * fps)));
  size_t i = 0;
  while (i < down.size()) {
    size_t j = i;
    while (j < down.size() && down[j] == down[i]) ++j;
    if (i > 0 && j < down.size() && j - i < shortest)
      for (size_t k = i; k < j; ++k) down[k] = !down[k];
    i = j;
  }
}

FootContacts track_foot(const Clip &clip, const int joint[kFootPoints], const std::vector<double> &still,
                        double leg) {
  int n = frames_of(clip);
  FootContacts t;
  t.down.assign(static_cast<size_t>(n), false);
  for (int p = 0; p < kFootPoints; ++p) {
    t.joint[p] = joint[p];
    t.ground[p] = 0;
    t.clearance[p].assign(static_cast<size_t>(n), 0.0);
    t.on[p].assign(static_cast<size_t>(n), false);
    if (joint[p] < 0) continue;
    std::vector<double> speed = ground_speed(clip, joint[p], kSpeedWindow);
    std::vector<double> heights, resting;
    for (int f = 0; f < n; ++f) {
      double y = clip.world[f][joint[p]].m[1][3];
      heights.push_back(y);
      if (speed[f] < still[f]) resting.push_back(y);
    }
    // Its ground height: where it rests, whatever else the recording does
    // (a crouch, a raised leg); the lowest heights when it never rests.
    t.ground[p] = resting.empty() ? percentile(heights, 0.05) : median(resting);
    for (int f = 0; f < n; ++f) {
      t.clearance[p][f] = heights[f] - t.ground[p];
      t.on[p][f] = t.clearance[p][f] < kOnGround * leg && speed[f] < still[f];
      if (t.on[p][f]) t.down[f] = true;
    }
  }
  debounce(t.down, clip.fps);
  // A stretch off the ground that never rises is a slide, no step.
  const std::vector<double> &heel = t.clearance[kHeel], &ball = t.clearance[kBall];
  for (int i = 0; i < n;) {
    int j = i;
    double highest = 0;
    while (j < n && t.down[j] == t.down[i]) {
      highest = std::max({highest, heel[j], ball[j]});
      ++j;
    }
    if (!t.down[i] && highest < kStepRise * leg)
      for (int k = i; k < j; ++k) t.down[k] = true;
    i = j;
  }
  return t;
}

// How far the pose at frame b is from the pose at a, the joints taken
// relative to the root, in leg lengths per joint.
double mismatch(const Clip &clip, const JointMap &m, int a, int b, double leg) {
  double sum = 0;
  int count = 0;
  kvh::Vec3 ra = position(clip.world[a][m.joint[kRoot]]), rb = position(clip.world[b][m.joint[kRoot]]);
  sum += std::abs(ra[1] - rb[1]);
  for (int p = 0; p < kPartCount; ++p) {
    if (m.joint[p] < 0) continue;
    kvh::Vec3 pa = position(clip.world[a][m.joint[p]]), pb = position(clip.world[b][m.joint[p]]);
    for (int c = 0; c < 3; ++c) sum += std::abs((pa[c] - ra[c]) - (pb[c] - rb[c]));
    ++count;
  }
  return sum / leg / std::max(1, count);
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

const char *const kSide[2] = {"left", "right"};

std::string times(size_t n) {
  if (n == 0) return "never";
  if (n == 1) return "once";
  if (n == 2) return "twice";
  return std::to_string(n) + " times";
}

}  // namespace

int toe_tip(const Clip &clip, int ball) {
  if (ball < 0) return -1;
  for (size_t j = 0; j < clip.parent.size(); ++j)
    if (clip.parent[j] == ball) return static_cast<int>(j);
  return -1;
}

double leg_length(const Clip &clip, const JointMap &m) {
  kvh::Vec3 root = position(clip.rest[m.joint[kRoot]]);
  double l = position(clip.rest[m.joint[kFootL]])[1], r = position(clip.rest[m.joint[kFootR]])[1];
  return std::max(root[1] - 0.5 * (l + r), 1e-9);
}

double metres_per_unit(const Clip &clip, const JointMap &m) {
  if (clip.unit > 0) return clip.unit;
  return leg_length(clip, m) > 5.0 ? 0.01 : 1.0;
}

Contacts find_contacts(const Clip &clip, const JointMap &m) {
  Contacts c;
  c.leg = leg_length(clip, m);
  c.pace = ground_speed(clip, m.joint[kRoot], kPaceWindow);
  std::vector<double> still(c.pace.size());
  for (size_t f = 0; f < still.size(); ++f) still[f] = kStillPace * c.pace[f] + kStillLeg * c.leg;
  for (int side = 0; side < 2; ++side) {
    int ball = m.joint[kBallL + side];
    int joints[kFootPoints] = {m.joint[kFootL + side], ball, toe_tip(clip, ball)};
    c.foot[side] = track_foot(clip, joints, still, c.leg);
  }
  return c;
}

std::vector<int> lift_offs(const FootContacts &t, int from, int to) {
  std::vector<int> out;
  for (int f = std::max(from, 1); f <= to && f < static_cast<int>(t.down.size()); ++f)
    if (t.down[f - 1] && !t.down[f]) out.push_back(f);
  return out;
}

namespace {

// Whether the frames [a, b] hold one whole walking cycle: each foot lifts
// off and lands once (circularly), the body travels one way with its hips up.
// The reason when not; otherwise empty, with the cycle's score (lower is
// steadier: its end pose nearest its start, its halves covering the same
// ground).
std::string judge(const Clip &clip, const JointMap &m, const Contacts &c, int a, int b, double *score) {
  double leg = c.leg;
  int root = m.joint[kRoot];
  auto at = [&](int f) { return position(clip.world[f][root]); };
  std::string frames = " between frames " + std::to_string(a) + " and " + std::to_string(b);
  for (int side = 0; side < 2; ++side)
    if (!swing_in(c.foot[side], a, b)) {
      size_t lifts = lift_offs(c.foot[side], a + 1, b - 1).size();
      return "the feet do not take turns" + frames + " (the " + kSide[side] + " foot lifts off " + times(lifts) + ")";
    }
  double travel = horizontal(at(b), at(a));
  if (travel < 0.25 * leg)
    return "the body travels " + fixed(travel / leg, 2) + " leg lengths" + frames + ", too little for a stride";
  // Walking keeps the hips up near the leg's length above the ankles (a
  // crouch, a stumble or a fall does not), and a cycle goes one way.
  kvh::Vec3 dir{(at(b)[0] - at(a)[0]) / travel, 0, (at(b)[2] - at(a)[2]) / travel};
  double lowest = 1e300, back = 0, first = 0;
  for (int f = a; f <= b; ++f) {
    double ankles = std::min(clip.world[f][m.joint[kFootL]].m[1][3], clip.world[f][m.joint[kFootR]].m[1][3]);
    lowest = std::min(lowest, at(f)[1] - ankles);
    double along = (at(f)[0] - at(a)[0]) * dir[0] + (at(f)[2] - at(a)[2]) * dir[2];
    back = std::min(back, along);
    if (2 * (f - a) <= b - a) first = along;
  }
  if (lowest < 0.75 * leg) return "the hips drop below three quarters of the leg's length" + frames;
  if (back < -0.1 * travel) return "the body turns back" + frames;
  *score = mismatch(clip, m, a, b, leg) + std::abs(first - (travel - first)) / travel;
  return "";
}

}  // namespace

std::optional<Cycle> find_cycle(const Clip &clip, const JointMap &m, std::string *error) {
  int n = frames_of(clip);
  Contacts c = find_contacts(clip, m);
  std::vector<int> lifts[2] = {lift_offs(c.foot[0], 1, n - 1), lift_offs(c.foot[1], 1, n - 1)};

  // A cycle lasts from a lift-off of a foot to its next; its seam may then
  // move anywhere within half a cycle, to where the pose meets itself best.
  std::optional<Cycle> best;
  double best_score = 0;
  std::string why;
  int step = std::max(1, static_cast<int>(std::lround(clip.fps / 60.0)));
  for (int side = 0; side < 2; ++side)
    for (size_t i = 0; i + 1 < lifts[side].size(); ++i) {
      int a = lifts[side][i], b = lifts[side][i + 1];
      double seconds = (b - a) / clip.fps, score = 0;
      if (seconds < kShortestCycle || seconds > kLongestCycle) {
        why = "the " + std::string(kSide[side]) + " foot's lift-offs at frames " + std::to_string(a) + " and " +
              std::to_string(b) + " are " + fixed(seconds, 2) + " s apart (a gait cycle takes " +
              fixed(kShortestCycle, 1) + " to " + fixed(kLongestCycle, 0) + " s)";
        continue;
      }
      std::string wrong = judge(clip, m, c, a, b, &score);
      if (!wrong.empty()) {
        why = wrong;
        continue;
      }
      for (int shift = -(b - a) / 2; shift <= (b - a) / 2; shift += step) {
        if (a + shift < 0 || b + shift > n - 1) continue;
        if (shift != 0 && !judge(clip, m, c, a + shift, b + shift, &score).empty()) continue;
        if (!best || score < best_score) {
          best = Cycle{a + shift, b + shift};
          best_score = score;
        }
      }
    }
  if (best) return best;

  double fastest = 0;
  for (double v : c.pace) fastest = std::max(fastest, v);
  double unit = metres_per_unit(clip, m);
  std::string seen = "the left foot lifts off " + times(lifts[0].size()) + " and the right " +
                     times(lifts[1].size()) + ", the body moves at " + fixed(fastest * unit, 2) +
                     " m/s at most";
  std::string frames = "the " + std::to_string(n) + " frames (" + fixed(n / clip.fps, 1) + " s at " +
                       fixed(clip.fps, 0) + " fps)";
  if (lifts[0].empty() && lifts[1].empty())
    *error = "no gait cycle found: the feet never leave the ground in " + frames + " (the body moves at " +
             fixed(fastest * unit, 2) + " m/s at most); check that --map names the ankles and toes";
  else if (lifts[0].size() < 2 && lifts[1].size() < 2)
    *error = "the clip is shorter than one gait cycle: in " + frames + " " + seen +
             ", and a cycle runs from one lift-off of a foot to its next; record a longer walk or give --cycle FROM:TO";
  else
    *error = "no whole gait cycle found in " + frames + ": " + seen + "; " + why +
             "; give the frames of one stride with --cycle FROM:TO (from a lift-off of one foot to its next)";
  return std::nullopt;
}

}  // namespace kalvern::mocap
