// The recorded feet against the ground (see mocap_feet.h).
#include "mocap_feet.h"

#include <cmath>

#include "mocap_geometry.h"

namespace kalvern::mocap {
namespace {

// Averages a recorded foot over its standing frames into one flat pose, then measures single
// frames against that pose. flat_foot runs first: it sums joint rotations and horizontal offsets,
// and orthonormal turns the sums back into rotations. turn_from_flat then gives a joint's turn
// since that pose, and ankle_height combines such turns with the flat lengths and the recorded
// clearances. The FlatFoot carries all that passes between these calls.
kvh::Vec3 column(const kvh::Mat4 &m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

double dot(const kvh::Vec3 &a, const kvh::Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

kvh::Vec3 unit(kvh::Vec3 v) {
  double len = std::sqrt(dot(v, v));
  if (!(len > 0)) return {0, 0, 0};
  return {v[0] / len, v[1] / len, v[2] / len};
}

// The rotation nearest a sum of rotations (their columns made orthonormal).
kvh::Mat4 orthonormal(const kvh::Mat4 &sum) {
  kvh::Vec3 x = unit(column(sum, 0)), y = column(sum, 1);
  // Taking x's share out of y squares the two, and the cross product then makes z complete a
  // right-handed set. The sum's own third column is not used.
  double d = dot(x, y);
  y = unit({y[0] - d * x[0], y[1] - d * x[1], y[2] - d * x[2]});
  kvh::Vec3 z{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  kvh::Mat4 r = kvh::mat_identity();
  for (int i = 0; i < 3; ++i) r.m[i][0] = x[i], r.m[i][1] = y[i], r.m[i][2] = z[i];
  // Rotations that cancel, or columns that end up parallel, leave no direction to keep, so the
  // result falls back to no turn.
  if (dot(x, x) == 0 || dot(y, y) == 0) return kvh::mat_identity();
  return r;
}

}  // namespace

FlatFoot flat_foot(const Clip &clip, const FootContacts &foot, int from, int to) {
  int ankle = foot.joint[kHeel], ball = foot.joint[kBall], tip = foot.joint[kTip];
  std::vector<int> frames;
  for (int f = from; f <= to; ++f)
    if (foot.on[kHeel][f] && foot.on[kBall][f]) frames.push_back(f);
  // One frame of full contact is too little to average, so it is dropped and the looser `down`
  // frames are gathered afresh. Those may be none as well, which leaves the rest pose.
  if (frames.size() < 2) {
    frames.clear();
    for (int f = from; f <= to; ++f)
      if (foot.down[f]) frames.push_back(f);
  }
  kvh::Mat4 a{}, b{};
  kvh::Vec3 along{0, 0, 0}, toes{0, 0, 0};
  auto add = [&](const kvh::Mat4 &ankle_world, const kvh::Mat4 &ball_world, const kvh::Mat4 *tip_world) {
    kvh::Mat4 ra = rotation(ankle_world), rb = rotation(ball_world);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) a.m[i][k] += ra.m[i][k], b.m[i][k] += rb.m[i][k];
    kvh::Vec3 pa = position(ankle_world), pb = position(ball_world);
    // Only x and z are summed, so a height difference between ankle and ball does not lengthen the
    // foot.
    for (int c : {0, 2}) along[c] += pb[c] - pa[c];
    if (tip_world) {
      kvh::Vec3 pt = position(*tip_world);
      for (int c : {0, 2}) toes[c] += pt[c] - pb[c];
    }
  };
  if (frames.empty()) {
    add(clip.rest[ankle], clip.rest[ball], tip >= 0 ? &clip.rest[tip] : nullptr);
  } else {
    for (int f : frames) add(clip.world[f][ankle], clip.world[f][ball], tip >= 0 ? &clip.world[f][tip] : nullptr);
  }
  FlatFoot flat;
  flat.middle = from;
  // Finds the longest run of consecutive frames; the earlier wins a tie. Frames 10, 11, 12, 20
  // give i = 0, j = 3, and index 1 picks frame 11. With no frames, middle stays at `from`.
  for (size_t i = 0, longest = 0; i < frames.size();) {
    size_t j = i + 1;
    while (j < frames.size() && frames[j] == frames[j - 1] + 1) ++j;
    if (j - i > longest) longest = j - i, flat.middle = frames[(i + j) / 2];
    i = j;
  }
  flat.ankle = orthonormal(a);
  flat.ball = orthonormal(b);
  flat.facing = turn(heading_of(along[0], along[2]));
  double count = frames.empty() ? 1.0 : static_cast<double>(frames.size());
  kvh::Vec3 forward = unit(along);
  flat.ball_length = std::hypot(along[0], along[2]) / count;
  // The toes count only as far as they reach along the foot, never below 0. Without a tip joint
  // they are taken as half the ball length.
  flat.tip_length = tip >= 0 ? std::max(0.0, dot(toes, forward) / count) : 0.5 * flat.ball_length;
  return flat;
}

kvh::Mat4 turn_from_flat(const FlatFoot &flat, const kvh::Mat4 &now, const kvh::Mat4 &flat_rotation) {
  // The transpose of a rotation is its inverse, so a foot still in its flat pose gives the
  // identity. The facing on both sides then re-expresses the world turn in the foot's own axes.
  kvh::Mat4 since = kvh::mat_mul(rotation(now), transpose(flat_rotation));
  return kvh::mat_mul(kvh::mat_mul(transpose(flat.facing), since), flat.facing);
}

double ankle_height(const FlatFoot &flat, const FootContacts &foot, int frame, const kvh::Mat4 &foot_turn,
                    const kvh::Mat4 &ball_turn) {
  // A point below its ground height counts as standing on it. Without a tip joint the toes borrow
  // the ball's clearance.
  auto clear = [&](int point) { return std::max(0.0, foot.clearance[point][frame]); };
  double heel = clear(kHeel), ball = clear(kBall), tip = foot.joint[kTip] >= 0 ? clear(kTip) : ball;
  // The character's foot points along -Z from the ankle: its ball and toes
  // drop below the ankle as the foot turns toes down.
  double ball_drop = rotate(foot_turn, {0, 0, -flat.ball_length})[1];
  double tip_drop = ball_drop + rotate(kvh::mat_mul(foot_turn, ball_turn), {0, 0, -flat.tip_length})[1];
  // Drops are negative when a point hangs below the ankle, so subtracting raises the ankle. A ball
  // 0.05 below it that must clear 0.02 asks for 0.07, which wins over a heel at 0.06.
  return std::max({0.0, heel, ball - ball_drop, tip - tip_drop});
}

}  // namespace kalvern::mocap
