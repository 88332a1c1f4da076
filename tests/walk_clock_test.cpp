// The stride clock seen through a complete rig: which frames it reads, where
// it plants the feet, how it fades them and the cycle value it hands on.
#include <cmath>
#include <algorithm>
#include <limits>
#include <random>

#include "support/walk_scene.h"

namespace {

struct ClockCase {
  const char *name;
  double frame;
  double speed;
  int32_t at_frames;
  int entries;        // marker entries, Footsteps included
  double release;     // "ReleaseFoot"
  double cycle;       // cycle value handed to CycleParam
  int left_on;        // marker entry the left foot is moved to
  int right_on;
  double left_weight; // NaN: no KeyFader call for that foot
  double right_weight;
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

const ClockCase kClockCases[] = {
    // 14 frames at 2 x 0.5 / 24 strides a frame: p = 0.583, left on m2, right on m1 rising.
    {"Frame14", 14, 0.5, 24, 11, 0.6, 14.0 / 24, 2, 1, 0.0, 1 - (1 - (14.0 / 24 - 0.5) / 0.25) * 1.2},
    // Below frame 0.01: the walk's start, left weight 1 - clamp(1 + r).
    {"BelowFrame001", 0.005, 0.5, 24, 11, 0.3, 0.0, 0, 1, 0.4, kNone},
    // Speed 0, or a negative speed from the start: nothing walked, the walk's
    // start as at frame 0 (p = 0, left weight 1 - clamp(1 + r) = 0).
    {"SpeedZero", 10, 0.0, 24, 11, 0.6, 0.0, 0, 1, 0.0, kNone},
    {"NegativeSpeed", 150, -0.5, 24, 11, 0.6, 0.0, 0, 1, 0.0, kNone},
    // Exactly two strides: p = 1 on stride 2, not p = 0 on stride 3.
    {"WholeStrideCount", 4, 0.5, 2, 11, 0.6, 1.0, 4, 5, 0.0, 0.0},
    // Eleven markers: strides start at entries 0, 2, 4, 6 and 8; the last is
    // half a stride, the left foot onto entry 10, and there the walk stands
    // with both feet down (n - 2) / 2 = 4.5 strides in.
    {"ElevenSecondStride", 33, 0.5, 24, 11, 0.6, 0.375, 4, 3, 0.5, kNone},
    {"ElevenThirdStride", 63, 0.5, 24, 11, 0.6, 0.625, 6, 5, 0.0, 0.4},
    {"ElevenFourthStride", 80, 0.5, 24, 11, 0.6, 80.0 / 24 - 3, 8, 7, 1 - (80.0 / 24 - 3.25) / 0.25, kNone},
    {"ElevenLastStep", 100, 0.5, 24, 11, 0.6, 100.0 / 24 - 4, 8, 9, 1 - (1 - (100.0 / 24 - 4) / 0.25) * 1.2, kNone},
    {"ElevenStands", 110, 0.5, 24, 11, 0.6, 0.5, 10, 9, 0.0, 0.0},
    {"ElevenStandsLong", 400, 0.5, 24, 11, 0.6, 0.5, 10, 9, 0.0, 0.0},
    // Twelve: the last stride is whole, both feet onto entries 10 and 11.
    {"TwelveStands", 400, 0.5, 24, 12, 0.6, 1.0, 10, 11, 0.0, 0.0},
    // Five markers: one stride and the left foot's step onto entry 4.
    {"FiveFirstStride", 10, 0.5, 24, 5, 0.6, 10.0 / 24, 2, 1, 1 - (10.0 / 24 - 0.25) / 0.25, kNone},
    {"FiveLastStep", 33, 0.5, 24, 5, 0.6, 0.375, 4, 3, 0.5, kNone},
    {"FiveStands", 60, 0.5, 24, 5, 0.6, 0.5, 4, 3, 0.0, 0.0},
};

class ClockTest : public WalkTest, public ::testing::WithParamInterface<ClockCase> {};

}  // namespace

TEST_P(ClockTest, PlantsFeetAndHandsOnTheCycleValue) {
  const ClockCase &c = GetParam();
  Rig rig = make_rig(c.entries);
  record()->ATFrames = c.at_frames;
  host.set_static(inst, 0, c.speed);
  host.set_static(inst, 2, c.release);
  evaluate_logged(c.frame);

  auto cycles = args_of("CycleParam");
  ASSERT_FALSE(cycles.empty());
  ASSERT_EQ(cycles[0][0], id(rig.proxy[0]));
  EXPECT_NEAR(std::stod(cycles[0][2]), c.cycle, 1e-12);

  auto moves = args_of("MoveTo");
  auto aligns = args_of("Align");
  ASSERT_EQ(moves.size(), 2u);
  ASSERT_EQ(aligns.size(), 2u);
  EXPECT_EQ(moves[0][0], id(rig.part[1]));
  EXPECT_EQ(moves[0][1], id(rig.markers[c.left_on]));
  EXPECT_EQ(moves[1][0], id(rig.part[2]));
  EXPECT_EQ(moves[1][1], id(rig.markers[c.right_on]));
  EXPECT_EQ(aligns[0][1], id(rig.markers[c.left_on]));
  EXPECT_EQ(aligns[1][1], id(rig.markers[c.right_on]));

  auto fades = args_of("KeyFader");
  size_t expected = !std::isnan(c.left_weight) + !std::isnan(c.right_weight);
  ASSERT_EQ(fades.size(), expected);
  size_t next = 0;
  if (!std::isnan(c.left_weight)) {
    EXPECT_EQ(fades[next][0], id(rig.part[1]));
    EXPECT_EQ(fades[next][3], "39");
    EXPECT_NEAR(std::stod(fades[next][4]), c.left_weight, 1e-12);
    ++next;
  }
  if (!std::isnan(c.right_weight)) {
    EXPECT_EQ(fades[next][0], id(rig.part[2]));
    EXPECT_NEAR(std::stod(fades[next][4]), c.right_weight, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, ClockTest, ::testing::ValuesIn(kClockCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WalkTest, ClockReadsTheSpeedOncePerFrameFromFrameTwo) {
  // The speed at the frame, then frames 2 to 15, then on for one stride
  // (24 frames at speed 0.5) to see whether the walk stops within it.
  make_rig();
  evaluate_logged(14);
  std::vector<double> frames = speed_read_frames();
  ASSERT_EQ(frames.size(), 1u + 14 + 24);
  EXPECT_EQ(frames[0], 14);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], i + 1);
}

TEST_F(WalkTest, EndOfTheFirstStrideIsCountedLikeEveryOtherFrame) {
  // Frames near 2 x ATFrames x speed once read as a different stride count
  // and jumped back along the path for one frame.  On the straight row the
  // Master's path runs at an even pace: every frame moves it 2 x speed / 24
  // strides of 0.7.
  Rig rig = make_rig(41);
  for (auto [speed, frame] : {std::pair{2.0, 96.0}, {0.5, 24.0}, {1.0, 48.0}, {0.5, 24.005}}) {
    SCOPED_TRACE(testing::Message() << "speed " << speed << " frame " << frame);
    host.set_static(inst, 0, speed);
    std::vector<kvh::Vec3> at;
    for (double f = frame - 2; f <= frame + 2; f += 1) {
      ASSERT_EQ(host.evaluate(f), 0);
      at.push_back(host.world_position(rig.master));
    }
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(dist(at[i - 1], at[i]), speed * 0.7 * 2 / 24, 1e-9) << i;
    evaluate_logged(frame);
    std::vector<double> frames = speed_read_frames();
    ASSERT_GT(frames.size(), std::ceil(frame) + 1);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], i + 1); // from frame 2 on, as at every frame
  }
}

TEST_F(WalkTest, WalkingBackStopsAtTheStartFacingAlongThePath) {
  // Entries 0 and 1 at (0.1, 0, 0) and (-0.1, 0, 0.35): the walk's start is
  // their midpoint, and along +Z the Master faces heading 3.1415926535820002.
  // Backwards from the start the fraction of the stride once went below 0
  // and the path ran away; back from a walk it jumped and turned round where
  // the count crossed 0.
  const kvh::Vec3 start = {0, 0, 0.175};
  const double along = 3.1415926535820002;
  Rig rig = make_rig(21);
  struct Case {
    const char *name;
    double first_speed; // until frame 60, then -0.5
    double home_from;   // the first frame back at the start
  } cases[] = {{"back from the start", -0.5, 0}, {"back after walking", 0.5, 120}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host.set_key(inst, 0, 0, c.first_speed, kvh::kCurveStep);
    host.set_key(inst, 61, 0, -0.5, kvh::kCurveStep);
    kvh::Vec3 last = start;
    for (double f = 0; f <= 200; f += 1) {
      ASSERT_EQ(host.evaluate(f), 0);
      kvh::Vec3 at = host.world_position(rig.master);
      // A frame at speed 0.5 covers 0.029 of the path; the path's first
      // segment, with its halved start tangent, a little more.
      ASSERT_LE(dist(last, at), 1.25 * 0.5 * 0.7 * 2 / 24) << f;
      ASSERT_NEAR(host.evaluated(rig.master, 3), along, 1e-9) << f;
      if (f >= c.home_from) {
        ASSERT_LT(dist(at, start), 1e-12) << f;
      }
      last = at;
    }
  }
}

TEST_F(WalkTest, MasterFacesItsTravelInEveryDirection) {
  // Straight rows of markers along (dx, dz); the middle one walks where dx/dz
  // is all but -4/9, which once gave heading 0 whatever the direction.
  Rig rig = make_rig();
  for (kvh::Vec3 u : {kvh::Vec3{-0.44444, 0, 1}, kvh::Vec3{0.44444, 0, -1}, kvh::Vec3{1, 0, 0.3}}) {
    SCOPED_TRACE(testing::Message() << u[0] << " " << u[2]);
    double length = std::hypot(u[0], u[2]);
    kvh::Vec3 along = {u[0] / length, 0, u[2] / length}, side = {along[2], 0, -along[0]};
    for (size_t i = 0; i < rig.markers.size(); ++i) {
      double w = i % 2 == 0 ? 0.1 : -0.1;
      double x = i * 0.35 * along[0] + w * side[0], z = i * 0.35 * along[2] + w * side[2];
      if (i > 0) { // below Footsteps, which stands at entry 0's place
        x -= 0.1 * side[0];
        z -= 0.1 * side[2];
      }
      host.set_static(rig.markers[i], 0, x);
      host.set_static(rig.markers[i], 2, z);
    }
    for (double f : {10.0, 30.0}) {
      ASSERT_EQ(host.evaluate(f), 0);
      EXPECT_NEAR(host.evaluated(rig.master, 3), 3.1415926535820002 + std::atan2(u[0], u[2]), 1e-9) << f;
    }
  }
}

// With the walk's cycle two strides long the cycle value is the stride count
// halved, and where the walk stands at the last marker it is that count's.
TEST_F(WalkTest, CycleStepsFourCountsStridesUntilTheWalkEnds) {
  Rig rig = make_rig();
  ASSERT_EQ(load({int_entry("CycleSteps", 4)}), 0);
  for (auto [frame, cycle] : {std::pair{60.0, 2.5 / 2}, {80.0, 80.0 / 24 / 2}, {300.0, 4.5 / 2}}) {
    evaluate_logged(frame);
    auto cycles = args_of("CycleParam");
    ASSERT_FALSE(cycles.empty());
    EXPECT_NEAR(std::stod(cycles[0][2]), cycle, 1e-9) << frame;
  }
}

TEST_F(WalkTest, ScrubbingAMarchInPlaceGivesWhatPlayingForwardGives) {
  // Entries 4 to 9 mark time (left ones on one spot, right ones on another),
  // so half-strides of the path have no length; there the path once kept
  // whatever point the previous evaluation had left.
  marker_position = [](int i) { return WalkTest::marker_at(i < 4 ? i : i < 10 ? 4 + i % 2 : i - 6); };
  Rig rig = make_rig(21);
  auto pose = [&](double f) {
    EXPECT_EQ(host.evaluate(f), 0);
    std::vector<double> out;
    for (kvh::Obj o : {rig.master, rig.part[1], rig.part[2]})
      for (int c = 0; c < 6; ++c) out.push_back(host.evaluated(o, c));
    return out;
  };
  std::vector<double> frames;
  for (double f = 0; f <= 240; f += 1) frames.push_back(f);
  std::vector<std::vector<double>> played;
  for (double f : frames) played.push_back(pose(f));
  // While marking time the Master stands on the spot between the feet.
  EXPECT_NEAR(played[60][0], 0.0, 1e-12);
  EXPECT_NEAR(played[60][2], 4.5 * 0.35, 1e-12);
  std::vector<size_t> order(frames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (size_t i : order) ASSERT_EQ(pose(frames[i]), played[i]) << "frame " << frames[i];
}

// Timing that has no meaning must still end, with the rig at the walk's start.
TEST_F(WalkTest, MeaninglessTimingHoldsTheFirstWindowAtPhaseZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t at_frames;
    double speed;
  } cases[] = {{0, 0.5}, {0, 0.0}, {24, inf}, {24, nan}, {24, 1e308}, {-1, 0.5}};
  Rig rig = make_rig();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.at_frames << " " << c.speed);
    record()->ATFrames = c.at_frames;
    host.set_static(inst, 0, c.speed);
    evaluate_logged(30);
    auto cycles = args_of("CycleParam");
    ASSERT_FALSE(cycles.empty());
    auto moves = args_of("MoveTo");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0][1], id(rig.markers[0]));
    EXPECT_EQ(moves[1][1], id(rig.markers[1]));
    EXPECT_EQ(std::stod(cycles[0][2]), 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(host.evaluated(rig.master, i)));
  }
}

TEST_F(WalkTest, RunawayFrameIsCountedAsTheFrameLimit) {
  // 1e12 frames would take hours; the accumulation stops at frame 1,000,000.
  Rig rig = make_rig();
  ASSERT_EQ(host.evaluate(1e12), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(host.evaluated(rig.master, i)));
  evaluate_logged(2e6);
  EXPECT_EQ(speed_read_frames().size(), 1u + 1000000 + 24); // the frame, 2 to 1,000,001, a stride on
  EXPECT_EQ(std::stod(args_of("CycleParam")[0][2]), 0.5);
}
