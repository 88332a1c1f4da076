// The conversion of one recorded gait cycle into a walk (see mocap.h): the
// parts' channels in the walk's frame, made a closed cycle in place, retimed
// to the stride clock and sampled at the walk's keys.
#include "mocap.h"

#include <algorithm>
#include <cmath>

#include "mocap_feet.h"
#include "mocap_geometry.h"

namespace kalvern::mocap {
namespace {

// A converted foot against the clock, in shares of the walk's rest height
// (the root's): every part of a swinging foot keeps this clearance, well
// above the band in which a part moving along the ground is seen to skate;
// a planted foot's ball creeps along the ground no more than this per cycle
// as the foot rolls, slower than a glide at any pace the demo walks; the
// heel lies this share of the ball's length behind the foot's point.
constexpr double kClearance = 0.065;
constexpr double kCreep = 0.02;
constexpr double kHeelShare = 0.4;
// A cycle given by hand lasts this long at most, and a walk has at most this many keys.
constexpr double kLongestWalk = 30.0;
constexpr int kMostKeys = 2400;

double tidy_metres(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

bool is_foot(int p) { return p == kFootL || p == kFootR; }
bool is_toe_ball(int p) { return p == kBallL || p == kBallR || p == kIKToeL || p == kIKToeR; }
int side_of(int p) { return p == kFootL || p == kBallL || p == kIKToeL ? 0 : 1; }

}  // namespace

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

std::optional<Walk> convert(const Clip &clip, const JointMap &m, const Cycle &cycle, double fps, std::string *error) {
  int n = static_cast<int>(clip.world.size());
  if (cycle.from < 0 || cycle.to >= n || cycle.to - cycle.from < 2) {
    *error = "the cycle " + std::to_string(cycle.from) + ":" + std::to_string(cycle.to) + " is not within frames 0 to " +
             std::to_string(n - 1) + " (FROM:TO, TO the first frame of the next cycle, at least 2 frames later)";
    return std::nullopt;
  }
  if (!(fps >= 1 && fps <= 1000)) {
    *error = "--fps must be between 1 and 1000";
    return std::nullopt;
  }
  if ((cycle.to - cycle.from) / clip.fps > kLongestWalk) {
    *error = "the cycle " + std::to_string(cycle.from) + ":" + std::to_string(cycle.to) + " lasts " +
             fixed((cycle.to - cycle.from) / clip.fps, 1) + " s; a walk cycle lasts " + fixed(kLongestWalk, 0) +
             " s at most (one stride: from a lift-off of a foot to its next)";
    return std::nullopt;
  }
  Contacts contacts = find_contacts(clip, m);
  double leg = contacts.leg, unit = metres_per_unit(clip, m);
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
  kvh::Vec3 facing{0, 0, 0};
  for (int side : {kFootL, kFootR}) {
    kvh::Vec3 ankle = position(clip.rest[m.joint[side]]), ball = position(clip.rest[m.joint[side + 2]]);
    for (int c = 0; c < 3; ++c) facing[c] += ball[c] - ankle[c];
  }
  kvh::Mat4 rest_turn = turn(-heading_of(facing[0], facing[2]));
  kvh::Mat4 rest_back = transpose(rest_turn);
  // The feet turn from their flat stance, not from the rest pose, whose feet
  // need not stand flat: a planted foot is then level whatever the skeleton.
  FlatFoot flat[2] = {flat_foot(clip, contacts.foot[0], a, b), flat_foot(clip, contacts.foot[1], a, b)};

  double ground = 0.5 * (contacts.foot[0].ground[kHeel] + contacts.foot[1].ground[kHeel]);
  double rest_ground = 0.5 * (position(clip.rest[m.joint[kFootL]])[1] + position(clip.rest[m.joint[kFootR]])[1]);
  double pose_height = (position(clip.rest[root])[1] - rest_ground) * unit;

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
      if (is_foot(p)) {
        q[p] = turn_from_flat(flat[side_of(p)], w[j], flat[side_of(p)].ankle);
      } else if (is_toe_ball(p)) {
        q[p] = turn_from_flat(flat[side_of(p)], w[j], flat[side_of(p)].ball);
      } else {
        kvh::Mat4 delta = kvh::mat_mul(rotation(w[j]), transpose(rotation(clip.rest[j])));
        q[p] = kvh::mat_mul(kvh::mat_mul(align, delta), rest_back);
      }
    }
    kvh::Vec3 r = position(w[root]);
    for (int p = 0; p < kPartCount; ++p) {
      if (m.joint[p] < 0) continue;
      int parent = part_parent(p);
      while (parent >= 0 && m.joint[parent] < 0) parent = part_parent(parent);
      kvh::Mat4 local = parent < 0 ? q[p] : kvh::mat_mul(transpose(q[parent]), q[p]);
      kvh::Vec3 angles = kvh::rotation_angles(local);
      for (int c = 0; c < 3; ++c) ch[p][3 + c][i] = angles[c];
    }
    kvh::Vec3 rp = kvh::mat_apply(align, r);
    ch[kRoot][0][i] = rp[0] * unit;
    ch[kRoot][1][i] = (r[1] - ground) * unit;
    ch[kRoot][2][i] = rp[2] * unit;
    walk.root_low = std::min(walk.root_low, ch[kRoot][1][i]);
    walk.root_high = std::max(walk.root_high, ch[kRoot][1][i]);
    for (int side : {kFootL, kFootR}) {
      kvh::Vec3 off = position(w[m.joint[side]]);
      for (int c = 0; c < 3; ++c) off[c] -= r[c];
      kvh::Vec3 o = kvh::mat_apply(align, off);
      ch[side][0][i] = o[0] * unit;
      ch[side][2][i] = o[2] * unit;
    }
  }
  // A foot's turns close their loops in its swing, never where it stands.
  std::vector<bool> swinging[2];
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i <= len; ++i) swinging[s].push_back(!contacts.foot[s].down[a + i]);
  // Angles run on continuously, every channel but the feet's heights closes
  // its loop (which takes the travel out of the root), and the root's
  // forward and side motion centre on the spot.  An angle closes where it
  // moves: the cycle starts and ends at a lift-off, where a foot turns fast,
  // and its mismatch there must not tilt the foot where it stands.
  for (int p = 0; p < kPartCount; ++p)
    for (int c = 0; c < 6; ++c) {
      std::vector<double> &v = ch[p][c];
      if (c >= 3) {
        unwrap(v);
        if (is_foot(p) || is_toe_ball(p))
          close_loop_where_moving(v, flat[side_of(p)].middle - a, swinging[side_of(p)]);
        else
          close_loop_where_moving(v);
      } else if (c == 1 && p != kRoot) {
        v[len] = v[0];
      } else {
        close_loop(v);
      }
    }
  // The ankle's height from the turns as they are keyed, loops closed.
  auto turn_of = [&](int p, int i) {
    double angles[9] = {0, 0, 0, ch[p][3][i], ch[p][4][i], ch[p][5][i], 1, 1, 1};
    return kvh::local_matrix(angles);
  };
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i <= len; ++i) {
      double h = ankle_height(flat[s], contacts.foot[s], a + i, turn_of(kFootL + s, i), turn_of(kBallL + s, i));
      ch[kFootL + s][1][i] = ch[kIKToeL + s][1][i] = h * unit;
    }
  for (int c : {0, 2}) {
    double mean = 0;
    for (int i = 0; i < len; ++i) mean += ch[kRoot][c][i];
    mean /= len;
    for (double &v : ch[kRoot][c]) v -= mean;
  }

  // Retime the steps to the plug-in's stride clock, which lets the left foot
  // move only in the first half of the cycle and the right only in the
  // second, each 1/24 of the cycle after the half begins: the swings are
  // moved there, the stretches between them stretched or squeezed to fit.
  // The keys come in multiples of 24, so one falls where the clock releases
  // a foot and one where it plants it.
  walk.seconds = len / clip.fps;
  walk.keys = 24 * std::clamp(static_cast<int>(std::lround(walk.seconds * fps / 24.0)), 2, kMostKeys / 24);
  std::optional<Swing> swing[2] = {swing_in(contacts.foot[0], a, b), swing_in(contacts.foot[1], a, b)};
  std::vector<double> along[2];
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i <= len; ++i)
      along[s].push_back(-kvh::mat_apply(align, position(clip.world[a + i][m.joint[kFootL + s]]))[2]);
  // The body's time follows both feet, each foot's parts its own.
  std::vector<double> at, foot_at[2];
  if (swing[0] && swing[1]) {
    at = swing_warp(*swing[0], *swing[1], len, walk.keys, along[0], along[1]);
    for (int s = 0; s < 2; ++s)
      foot_at[s] = swing_warp(*swing[0], *swing[1], len, walk.keys, along[0], along[1],
                              s == 0 ? kLeftFootTime : kRightFootTime);
  }
  walk.travel = travel * unit;
  // The root rests at the top of its bob (or where the rest pose holds it,
  // when that is higher): the character's legs are straight at rest, so the
  // walk never lifts its hips above the height its legs reach.
  double rest_height = std::nearbyint(std::max(pose_height, walk.root_high) * 1e6) / 1e6;
  walk.rest_height = rest_height;
  walk.cycle = cycle;
  walk.retimed = !at.empty();
  std::array<std::array<std::vector<double>, 6>, kPartCount> keyed;
  for (int p = 0; p < kPartCount; ++p)
    for (int c = 0; c < 6; ++c)
      keyed[p][c] = sample_at(ch[p][c], is_foot(p) || is_toe_ball(p) ? foot_at[side_of(p)] : at, walk.keys);

  // Each foot shaped to the clock: the roll while planted, clear of the
  // ground while the clock carries it.
  std::vector<FootKey> between[2];
  if (walk.retimed)
    for (int s = 0; s < 2; ++s) {
      FootShape shape;
      // A foot with no length to it (ankle and ball at one place) rolls as a short one.
      shape.ball = std::max(flat[s].ball_length * unit, 0.01 * rest_height);
      shape.tip = flat[s].tip_length * unit;
      shape.heel = kHeelShare * shape.ball;
      shape.clearance = kClearance * rest_height;
      shape.creep = std::max(0.0, kCreep * rest_height);
      between[s] = fit_foot_to_clock(s, walk.keys, shape, keyed[kFootL + s], keyed[kBallL + s], keyed[kIKToeL + s]);
    }

  for (int p = 0; p < kPartCount; ++p) {
    kvh::WalkPartKeys part;
    part.name = part_rig_name(p);
    int parent = part_parent(p);
    part.parent = parent >= 0 ? part_rig_name(parent) : "";
    int j = m.joint[p];
    if (p == kRoot) {
      part.rest[1] = rest_height;
    } else if (j >= 0) {
      int pj = parent >= 0 && m.joint[parent] >= 0 ? m.joint[parent] : root;
      kvh::Vec3 off = position(clip.rest[j]), base = position(clip.rest[pj]);
      for (int c = 0; c < 3; ++c) off[c] -= base[c];
      off = kvh::mat_apply(rest_turn, off);
      for (int c = 0; c < 3; ++c) part.rest[c] = tidy_metres(off[c] * unit);
      if (parent < 0) part.rest[1] = tidy_metres((position(clip.rest[j])[1] - rest_ground) * unit);
    }
    const std::vector<FootKey> none, &extra = is_foot(p) ? between[side_of(p)] : none;
    size_t e = 0;
    for (int k = 0; k <= walk.keys; ++k) {
      for (; e < extra.size() && extra[e].frame < k; ++e) {
        part.frames.push_back(extra[e].frame);
        part.keys.push_back(extra[e].values);
      }
      if (!extra.empty()) part.frames.push_back(k);
      part.keys.push_back({keyed[p][0][k], keyed[p][1][k], keyed[p][2][k], keyed[p][3][k], keyed[p][4][k], keyed[p][5][k]});
    }
    // Heights of the feet are keyed linearly: a foot on the ground stays exactly on it between keys.
    for (int c = 0; c < 6; ++c) part.curves[c] = c == 1 && p != kRoot ? kvh::kCurveLinear : kvh::kCurveSpline;
    walk.parts.push_back(part);
  }

  // Stride and steps: how far the left foot goes in the cycle, and the feet's
  // distance along the walk where each lands.
  auto forward = [&](int f, int joint) { return -kvh::mat_apply(align, position(clip.world[f][joint]))[2]; };
  walk.step_left = walk.step_right = 0;
  double stride = (forward(b, m.joint[kFootL]) - forward(a, m.joint[kFootL])) * unit;
  const std::vector<bool> &left_down = contacts.foot[0].down, &right_down = contacts.foot[1].down;
  for (int f = a + 1; f <= std::min(b + len, n - 1); ++f) {
    if (left_down[f] && !left_down[f - 1] && walk.step_left == 0)
      walk.step_left = (forward(f, m.joint[kFootL]) - forward(f, m.joint[kFootR])) * unit;
    if (right_down[f] && !right_down[f - 1] && walk.step_right == 0)
      walk.step_right = (forward(f, m.joint[kFootR]) - forward(f, m.joint[kFootL])) * unit;
  }

  walk.report.push_back("frames taken: " + std::to_string(a) + " to " + std::to_string(b) + " of " + std::to_string(n) +
                        " (" + std::to_string(len) + " frames at " + fixed(clip.fps, 2) + " fps, " +
                        fixed(walk.seconds, 3) + " s)");
  walk.report.push_back("cycle: " + fixed(walk.travel, 3) + " m travelled at " + fixed(walk.travel / walk.seconds, 2) +
                        " m/s, keyed at " + std::to_string(walk.keys) + " keys; the captured tempo at Speed 0.5 is " +
                        "AutoTimingFrame " + std::to_string(std::lround(walk.seconds * 24.0)) + " at 24 fps");
  walk.report.push_back("stride: " + fixed(stride, 3) + " m (the left foot's travel in the cycle); steps " +
                        fixed(walk.step_left, 3) + " m left, " + fixed(walk.step_right, 3) + " m right");
  if (walk.retimed)
    for (int s = 0; s < 2; ++s) {
      // The foot's events in the order the recorded frames hold them.
      std::vector<std::pair<int, std::string>> events;
      for (auto [x, what] : {std::pair<double, const char *>{swing[s]->land, "lands"},
                             {swing[s]->heel_off, "heel off"},
                             {swing[s]->lift, "toes off"}})
        events.push_back({a + static_cast<int>(std::lround(x) % len + len) % len, what});
      std::sort(events.begin(), events.end());
      std::string line = std::string(s == 0 ? "left" : "right") + " foot:";
      for (size_t e = 0; e < events.size(); ++e)
        line += std::string(e ? "," : "") + " " + events[e].second + " at frame " + std::to_string(events[e].first);
      walk.report.push_back(line);
    }
  else
    walk.report.push_back("note: each foot does not lift off and land once in these frames, so the steps are not "
                          "moved to where the stride clock lets the feet go: planted feet may lift or slide");
  walk.report.push_back("root height: rest " + fixed(rest_height, 3) + " m (" + fixed(pose_height, 3) +
                        " m in the rest pose), " + fixed(walk.root_low, 3) + " to " +
                        fixed(walk.root_high, 3) + " m in the cycle" +
                        (unit != 1.0 ? " (file units taken as " + fixed(unit, 2) + " m)" : ""));
  std::string used = "joints used (" + m.preset + "):";
  for (int p = 0; p < kPartCount; ++p)
    if (p != kIKToeL && p != kIKToeR)
      used += std::string(" ") + part_key(p) + "=" + (m.joint[p] >= 0 ? clip.joints[m.joint[p]] : "-");
  walk.report.push_back(used);
  return walk;
}

}  // namespace kalvern::mocap
