// A walk that eases to a stop stands with both feet on markers: the last
// stride before the stop bends onto a whole step, so the speed reaching 0
// never leaves a foot in the air, and the walk gets there without a rush.
#include <algorithm>
#include <optional>
#include <random>

#include "support/walk_scene.h"

namespace {

struct StopCase {
  const char *name;
  double stop;    // "Speed" eases linearly from 0.5 at frame 40 to 0 here
  double place;   // "PlaceFoot"
  double release; // "ReleaseFoot"
};

// The stops fall at different points of a step, the feet planted or mid-swing.
const StopCase kStops[] = {
    {"Stop60", 60, 0.5, 0.5}, {"Stop66", 66, 0.5, 0.5}, {"Stop71", 71, 0.5, 0.5},
    {"Stop77", 77, 0.5, 0.5}, {"Stop84", 84, 0.5, 0.5},
    // Shifts that hold a foot above the ground at a whole step let go of it.
    {"Stop71Shifted", 71, 0.2, 0.3}, {"Stop77Shifted", 77, 0.2, 0.3},
};

struct Pose {
  kvh::Vec3 master, left, right;
  kvh::Obj left_on = 0, right_on = 0;
  std::optional<double> left_weight, right_weight;
};

class StopTest : public WalkTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  Rig rig;
  void SetUp() override {
    WalkTest::SetUp();
    rig = make_rig(41);
    record()->ATFrames = 24;
    const StopCase &c = GetParam();
    host.set_key(inst, 0, 0, 0.0, kvh::kCurveLinear);
    host.set_key(inst, 10, 0, 0.5, kvh::kCurveLinear);
    host.set_key(inst, 40, 0, 0.5, kvh::kCurveLinear);
    host.set_key(inst, c.stop, 0, 0.0, kvh::kCurveLinear);
    host.set_static(inst, 1, c.place);
    host.set_static(inst, 2, c.release);
  }
  Pose at(double frame) {
    evaluate_logged(frame);
    Pose p;
    p.master = host.world_position(rig.master);
    p.left = host.world_position(rig.part[1]);
    p.right = host.world_position(rig.part[2]);
    auto moves = args_of("MoveTo");
    p.left_on = std::stoi(moves.at(0)[1]);
    p.right_on = std::stoi(moves.at(1)[1]);
    p.left_weight = host.fade_weight(rig.part[1]);
    p.right_weight = host.fade_weight(rig.part[2]);
    return p;
  }
  kvh::Vec3 marker(kvh::Obj m) { return host.keyed_world_position(m, 0); }
};

}  // namespace

TEST_P(StopTest, BothFeetComeDownAsTheSpeedReachesZero) {
  const double stop = GetParam().stop;
  std::vector<Pose> run;
  for (int f = 0; f <= stop + 30; ++f) run.push_back(at(f));

  // From the stop on, both feet stand on their markers and nothing moves.
  for (int f = stop; f < static_cast<int>(run.size()); ++f) {
    const Pose &p = run[f];
    EXPECT_EQ(p.left_weight.value_or(0), 0.0) << f;
    EXPECT_EQ(p.right_weight.value_or(0), 0.0) << f;
    EXPECT_LE(dist(p.left, marker(p.left_on)), 1e-9) << f;
    EXPECT_LE(dist(p.right, marker(p.right_on)), 1e-9) << f;
    EXPECT_LE(dist(p.master, run[stop].master), 1e-12) << f;
  }
  EXPECT_NE(run[stop].left_on, run[stop].right_on);

  // It gets there smoothly: never faster than a third above the walk's own
  // pace at speed 0.5 (2 x 0.5 / 24 strides of 0.7 a frame), slowing down
  // into the stop.
  const double pace = 2 * 0.5 / 24 * 0.7;
  for (int f = 1; f <= stop; ++f) EXPECT_LE(dist(run[f].master, run[f - 1].master), 1.4 * pace) << f;
  EXPECT_LE(dist(run[stop - 1].master, run[stop - 2].master), 0.1 * pace);

  // Scrubbing gives what playing gave.
  std::vector<int> order(run.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (int f : order) {
    Pose p = at(f);
    ASSERT_EQ(p.master, run[f].master) << f;
    ASSERT_EQ(p.left, run[f].left) << f;
    ASSERT_EQ(p.right, run[f].right) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, StopTest, ::testing::ValuesIn(kStops),
                         [](const auto &info) { return std::string(info.param.name); });

// Walking on after a stop starts from the step it stood on, at the walk's
// pace, with no jump.
TEST_F(WalkTest, WalkOnAfterAStopSetsOffFromWhereItStood) {
  Rig rig = make_rig(41);
  record()->ATFrames = 24;
  host.set_key(inst, 0, 0, 0.5, kvh::kCurveLinear);
  host.set_key(inst, 30, 0, 0.5, kvh::kCurveLinear);
  host.set_key(inst, 47, 0, 0.0, kvh::kCurveLinear);
  host.set_key(inst, 70, 0, 0.0, kvh::kCurveLinear);
  host.set_key(inst, 80, 0, 0.5, kvh::kCurveLinear);
  std::vector<kvh::Vec3> master;
  for (int f = 0; f <= 120; ++f) {
    ASSERT_EQ(host.evaluate(f), 0);
    master.push_back(host.world_position(rig.master));
  }
  const double pace = 2 * 0.5 / 24 * 0.7;
  for (int f = 47; f < 69; ++f) EXPECT_EQ(master[f], master[47]) << f;
  for (int f = 1; f <= 120; ++f) EXPECT_LE(dist(master[f], master[f - 1]), 1.4 * pace) << f;
  EXPECT_GT(master[120][2], master[69][2] + 10 * pace);
}
