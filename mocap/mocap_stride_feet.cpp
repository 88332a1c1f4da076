// A converted foot shaped to the stride clock (see mocap_feet.h).  The clock
// fades a foot along the ground linearly: from the first frame of its fade it
// moves at full pace, and up to the last.  So the foot must be off the ground
// at once when it is released and come down only at the landing, and while
// it stands planted its point stays on the marker, so every turn of the foot
// moves its ball and toes along the ground.
#include <algorithm>
#include <cmath>

#include "mocap_feet.h"
#include "mocap_geometry.h"

namespace kalvern::mocap {
namespace {

// A foot's pose in the walk's channels: the foot's turn (heading, pitch,
// bank; pitch up raises the toes) and the toe ball's against it.
struct Pose {
  double foot[3] = {0, 0, 0};
  double ball[3] = {0, 0, 0};
};

kvh::Mat4 turn_of(const double angles[3]) {
  double ch[9] = {0, 0, 0, angles[0], angles[1], angles[2], 1, 1, 1};
  return kvh::local_matrix(ch);
}

// The height of the pose's lowest part (heel, ball or tip of the toes) over
// the foot's own point: 0 or less.
double lowest(const FootShape &shape, const Pose &p) {
  kvh::Mat4 foot = turn_of(p.foot), ball = turn_of(p.ball);
  kvh::Vec3 heel = rotate(foot, {0, 0, shape.heel}), at_ball = rotate(foot, {0, 0, -shape.ball});
  kvh::Vec3 tip = rotate(kvh::mat_mul(foot, ball), {0, 0, -shape.tip});
  return std::min({0.0, heel[1], at_ball[1], at_ball[1] + tip[1]});
}

double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

// An even pace after a gentle start: 0 to 1 over s.
double even_creep(double s) {
  constexpr double a = 0.15;
  s = std::clamp(s, 0.0, 1.0);
  return (s < a ? s * s / (2 * a) : s - a / 2) / (1 - a / 2);
}

// How far a point `length` ahead of a planted foot's point has crept along
// the ground from where it lies flat when the foot is pitched by `pitch`,
// and the pitch that has crept so far.
double creep_of(double length, double pitch) { return length * (1.0 - std::cos(pitch)); }
double pitch_of(double length, double creep) { return std::acos(std::clamp(1.0 - creep / length, -1.0, 1.0)); }

// A value of a planted foot: no further from standing flat (0) than the one
// before it, on the same side.
double settle(double v, double before) {
  if (v * before <= 0) return 0.0;
  return before > 0 ? std::min(v, before) : std::max(v, before);
}

}  // namespace

std::vector<FootKey> fit_foot_to_clock(int side, int keys, const FootShape &shape, FootChannels &foot,
                                       FootChannels &ball, FootChannels &ik_toe) {
  std::vector<FootKey> extra;
  const int n = keys;
  if (n < 24 || n % 24 != 0 || !(shape.ball > 0) || !(shape.creep >= 0)) return extra;
  // The foot's own order of keys: j = 0 where the clock releases it, jl where
  // it lands, n the release again (the same key as 0).
  const int release = side == 0 ? n / 24 : n / 2 + n / 24, jl = n / 2 - n / 24;
  auto key = [&](int j) { return (release + j) % n; };
  const double step = 1.0 / n; // of the cycle, per key
  const FootChannels foot0 = foot, ball0 = ball;
  auto pose_at = [&](int j) {
    Pose p;
    for (int c = 0; c < 3; ++c) p.foot[c] = foot[3 + c][key(j)], p.ball[c] = ball[3 + c][key(j)];
    return p;
  };

  // Planted, from the heel strike on: every turn only settles toward
  // standing flat, and the toes come down no faster than the ball may creep.
  for (int j = jl + 1; j <= n; ++j)
    for (FootChannels *part : {&foot, &ball, &ik_toe})
      for (int c = 3; c < 6; ++c) (*part)[c][key(j)] = settle((*part)[c][key(j)], (*part)[c][key(j - 1)]);
  for (int j = jl; j <= n; ++j) {
    double &pitch = foot[4][key(j)];
    pitch = std::max(pitch, 0.0);
  }
  int flat = jl;
  while (flat < n && foot[4][key(flat)] > 0) ++flat;
  // Back from where it stands flat, each key's turn no further from flat
  // than the next one's by what the ball and the toes may creep in a key.
  const double per_key = shape.creep * step;
  for (int j = n; j >= flat; --j)
    for (FootChannels *part : {&foot, &ball, &ik_toe}) (*part)[3][key(j)] = 0.0;
  for (FootChannels *part : {&ball, &ik_toe}) (*part)[4][key(flat)] = 0.0;
  for (int j = flat - 1; j >= jl; --j) {
    double &pitch = foot[4][key(j)];
    // On the heel the toes follow the foot: its tip creeps the furthest.
    const double toes = shape.ball + shape.tip;
    pitch = std::min(pitch, pitch_of(toes, creep_of(toes, foot[4][key(j + 1)]) + per_key));
    // A turn by an angle moves a point at `length` from its pivot by about length x angle.
    auto limit = [&](double &v, double next, double length) {
      double most = std::abs(next) + per_key / std::max(length, 1e-6);
      v = std::clamp(v, -most, most);
    };
    limit(foot[3][key(j)], foot[3][key(j + 1)], toes);
    for (FootChannels *part : {&ball, &ik_toe})
      for (int c : {3, 4}) limit((*part)[c][key(j)], (*part)[c][key(j + 1)], shape.tip);
  }
  // Then the heel rises over the ball, the toes flat on the ground, toward
  // the pitch the recorded foot has when its toes leave the ground, as far as
  // the ball may creep in the time the clock gives: from where the recorded
  // heel begins to rise, or sooner when that leaves too little time.
  double toe_off = std::max(0.0, -foot0[4][key(0)]);
  double push = pitch_of(shape.ball, std::min(creep_of(shape.ball, toe_off), per_key * (n - flat) * (1 - 0.075)));
  int rise = n;
  while (rise > flat && -foot0[4][key(rise - 1)] > 0.1 * toe_off) --rise;
  double needed = per_key > 0 ? std::ceil(creep_of(shape.ball, push) / (per_key * (1 - 0.075))) : 0.0;
  rise = std::clamp(std::min(rise, n - static_cast<int>(std::min(needed, static_cast<double>(n)))), flat, n);
  for (int j = flat; j <= n; ++j) {
    double share = rise < n ? static_cast<double>(j - rise) / (n - rise) : 0.0;
    double pitch = j <= rise ? 0.0 : pitch_of(shape.ball, creep_of(shape.ball, push) * even_creep(share));
    foot[4][key(j)] = -pitch;
    for (FootChannels *part : {&ball, &ik_toe}) (*part)[4][key(j)] = pitch;
  }
  // Planted, the lowest part of the foot stands on the ground; the toes never
  // turn down into it.
  for (int j = jl; j <= n; ++j) {
    for (FootChannels *part : {&ball, &ik_toe})
      (*part)[4][key(j)] = std::max((*part)[4][key(j)], -foot[4][key(j)]);
    foot[1][key(j)] = ik_toe[1][key(j)] = -lowest(shape, pose_at(j));
  }

  // The swing: clear of the ground from a moment after the release to a
  // moment before the landing, the recorded swing raised as one so that its
  // lowest part keeps the clearance, its turns blended from the release's
  // and into the landing's.
  const Pose off = pose_at(0), on = pose_at(jl);
  const double land = jl * step, blend = 0.25 * land;
  auto recorded = [&](const FootChannels &ch, int c, double x) {
    int j = std::min(static_cast<int>(x), jl - 1);
    double u = x - j;
    return ch[c][key(j)] * (1 - u) + ch[c][key(j + 1)] * u;
  };
  struct Sample {
    double x;   // keys after the release
    Pose pose;
    double raised; // the recorded height
    int mode;   // 0 lifting, 1 in the air, 2 dropping
  };
  std::vector<Sample> swing;
  std::vector<double> at;
  for (int j = 1; j < jl; ++j) at.push_back(j);
  const double lift_x = kFootPop / step, drop_x = (land - kFootDrop) / step;
  at.push_back(lift_x);
  at.push_back(drop_x);
  std::sort(at.begin(), at.end());
  for (double x : at) {
    double w = x * step;
    Sample s{x, {}, recorded(foot0, 1, x), 1};
    if (w <= kFootPop + 1e-9) {
      s.pose = off, s.mode = 0;
    } else if (w >= land - kFootDrop - 1e-9) {
      s.pose = on, s.mode = 2;
    } else {
      double a = smoothstep((w - kFootPop) / blend), b = smoothstep((land - kFootDrop - w) / blend);
      for (int c = 0; c < 3; ++c) {
        double f = recorded(foot0, 3 + c, x), t = recorded(ball0, 3 + c, x);
        f = off.foot[c] + (f - off.foot[c]) * a, t = off.ball[c] + (t - off.ball[c]) * a;
        s.pose.foot[c] = on.foot[c] + (f - on.foot[c]) * b, s.pose.ball[c] = on.ball[c] + (t - on.ball[c]) * b;
      }
    }
    swing.push_back(s);
  }
  double raise = 0;
  for (const Sample &s : swing)
    if (s.mode == 1) raise = std::max(raise, shape.clearance - lowest(shape, s.pose) - s.raised);
  for (const Sample &s : swing) {
    double h;
    if (s.mode == 1) {
      h = s.raised + raise;
    } else {
      double from = s.mode == 0 ? foot[1][key(0)] : foot[1][key(jl)];
      double share = s.mode == 0 ? s.x * step / kFootPop : (land - s.x * step) / kFootDrop;
      h = from + (shape.clearance - lowest(shape, s.pose) - from) * std::min(share, 1.0);
    }
    double whole = std::nearbyint(s.x);
    if (std::abs(s.x - whole) < 1e-9) {
      int k = key(static_cast<int>(whole));
      foot[1][k] = ik_toe[1][k] = h;
      for (int c = 0; c < 3; ++c) {
        foot[3 + c][k] = s.pose.foot[c];
        ball[3 + c][k] = ik_toe[3 + c][k] = s.pose.ball[c];
      }
      continue;
    }
    FootKey e;
    e.frame = std::fmod(release + s.x, static_cast<double>(n));
    e.values = {recorded(foot0, 0, s.x), h, recorded(foot0, 2, s.x), s.pose.foot[0], s.pose.foot[1], s.pose.foot[2]};
    extra.push_back(e);
  }
  for (FootChannels *part : {&foot, &ball, &ik_toe})
    for (int c = 0; c < 6; ++c) (*part)[c][n] = (*part)[c][0];
  std::sort(extra.begin(), extra.end(), [](const FootKey &a, const FootKey &b) { return a.frame < b.frame; });
  return extra;
}

}  // namespace kalvern::mocap
