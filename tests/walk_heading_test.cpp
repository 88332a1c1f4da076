// The Master's heading where its path tells no way, or a poor one: turning
// on the spot, marking time from the start or between two stretches of
// walking, a corner of radius 0.15 whose path curls back on itself; and a
// U-turn whose path tells the way.  The heading turns smoothly (at most 15
// degrees a frame), the left foot stays on the left (the rig faces -Z at
// heading 0 with its left at +X), any frame reached directly gives what
// playing gave, and where the path tells the way the Master faces it.
#include <algorithm>
#include <cmath>

#include "support/walk_scene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A foot's spot: `side` 0.1 to the left (+1) or right (-1) of `centre` for a
// body facing `heading`.
kvh::Vec3 spot(double x, double z, double heading, double side) {
  return {x + side * 0.1 * std::cos(heading), 0.0, z - side * 0.1 * std::sin(heading)};
}

double side_of(int i) { return i % 2 == 0 ? 1.0 : -1.0; }

// Four steps along -Z, a half turn on the spot in eight steps, on along +Z.
kvh::Vec3 spot_turn(int i) {
  if (i < 4) return spot(0, -0.5 * i, 0, side_of(i));
  if (i < 12) return spot(0, -1.75, kPi * (i - 3) / 8, side_of(i));
  return spot(0, -1.75 + 0.5 * (i - 11) - 0.25, kPi, side_of(i));
}

// Both feet on two spots side by side from the first frame.
kvh::Vec3 marking_time(int i) { return spot(0, 0, 0, side_of(i)); }

// Four steps, six on two staggered spots (the left foot half a metre ahead),
// then on: the feet's stagger tells no way to face, the walk before does.
kvh::Vec3 staggered_march(int i) {
  int k = i < 4 ? i : i < 10 ? 2 + i % 2 : i - 6;
  return spot(0, -0.5 * k, 0, side_of(i));
}

// Along -Z, a quarter turn toward +X on a radius of 0.15, on along +X.
kvh::Vec3 corner(int i) {
  const double r = 0.15, straight = 1.5, arc = kPi / 2 * r;
  double s = i < 7 ? 0.25 * i : i < 9 ? straight + arc * (i - 6) / 2 : straight + arc + 0.25 * (i - 8);
  if (s <= straight) return spot(0, -s, 0, side_of(i));
  if (s <= straight + arc) {
    double a = (s - straight) / r;
    return spot(r - r * std::cos(a), -straight - r * std::sin(a), -a, side_of(i));
  }
  return spot(r + s - straight - arc, -straight - r, -kPi / 2, side_of(i));
}

// A whole turn on the spot from the start, 45 degrees a step, then on.
kvh::Vec3 spot_turn_big_steps(int i) {
  if (i < 9) return spot(0, 0, kPi * i / 4, side_of(i));
  return spot(0, -0.5 * (i - 8) + 0.25, 0, side_of(i));
}

// Along -Z, half a turn on a radius of 0.3, back along +Z: a tight curve the
// path itself tells, so the Master faces its travel all the way round.
kvh::Vec3 u_turn(int i) {
  const double r = 0.3, straight = 1.6, arc = kPi * r, step = 0.4;
  double s = step * i;
  if (s <= straight) return spot(0, -s, 0, side_of(i));
  if (s <= straight + arc) {
    double a = (s - straight) / r;
    return spot(r - r * std::cos(a), -straight - r * std::sin(a), -a, side_of(i));
  }
  return spot(2 * r, -straight + (s - straight - arc), -kPi, side_of(i));
}

struct Layout {
  const char *name;
  kvh::Vec3 (*marker)(int);
  int entries;
  bool along_travel; // the path tells the way: the Master faces its travel within 3 degrees
};

void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

class HeadingTest : public WalkTest, public ::testing::WithParamInterface<Layout> {};

}  // namespace

TEST_P(HeadingTest, TurnsSmoothlyWithTheFeetOnTheirOwnSides) {
  const Layout &l = GetParam();
  {
    marker_position = l.marker;
    Rig rig = make_rig(l.entries);
    host.set_static(inst, 0, 0.5); // Speed
    std::vector<double> played;
    std::vector<kvh::Vec3> at;
    double largest_turn = 0;
    int crossed = 0;
    for (int f = 0; f <= 150; ++f) {
      ASSERT_EQ(host.evaluate(f), 0);
      double h = host.evaluated(rig.master, 3);
      at.push_back(host.world_position(rig.master));
      if (!played.empty())
        largest_turn = std::max(largest_turn, std::fabs(std::remainder(h - played.back(), 2 * kPi)));
      played.push_back(h);
      kvh::Vec3 left = host.world_position(rig.part[1]), right = host.world_position(rig.part[2]);
      double across = (left[0] - right[0]) * std::cos(h) - (left[2] - right[2]) * std::sin(h);
      crossed += across < -1e-9;
    }
    EXPECT_LE(largest_turn * 180 / kPi, 15.0);
    EXPECT_EQ(crossed, 0);
    if (l.along_travel) {
      double worst = 0;
      for (size_t f = 0; f + 1 < at.size(); ++f) {
        double dx = at[f + 1][0] - at[f][0], dz = at[f + 1][2] - at[f][2];
        if (std::hypot(dx, dz) < 0.001) continue;
        worst = std::max(worst, std::fabs(std::remainder(played[f] - std::atan2(-dx, -dz), 2 * kPi)));
      }
      EXPECT_LE(worst * 180 / kPi, 3.0);
    }
    for (int f = 150; f >= 0; f -= 7) {
      ASSERT_EQ(host.evaluate(f), 0);
      EXPECT_EQ(host.evaluated(rig.master, 3), played[f]) << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeadingTest,
                         ::testing::Values(Layout{"SpotTurn", spot_turn, 18, false},
                                           Layout{"SpotTurnInBigSteps", spot_turn_big_steps, 16, false},
                                           Layout{"MarkingTimeFromTheStart", marking_time, 12, false},
                                           Layout{"MarkingTimeBetweenWalks", staggered_march, 16, false},
                                           Layout{"CornerOfRadius015", corner, 16, false},
                                           Layout{"UTurnOfRadius03", u_turn, 18, true}),
                         [](const ::testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

// Marking time with the feet side by side, the Master faces the way its
// stance faces: -Z, with the left foot at +X.
TEST_F(WalkTest, MarkingTimeFacesAcrossTheStance) {
  marker_position = marking_time;
  Rig rig = make_rig(12);
  host.set_static(inst, 0, 0.5);
  for (double f : {0.0, 5.0, 30.0, 61.5}) {
    ASSERT_EQ(host.evaluate(f), 0);
    EXPECT_NEAR(std::remainder(host.evaluated(rig.master, 3), 2 * kPi), 0.0, 1e-9) << f;
  }
}
