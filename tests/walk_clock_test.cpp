// The stride clock seen through a complete rig: which frames it reads, where
// it plants the feet, how it fades them and the cycle value it hands on.
#include <cmath>
#include <limits>

#include "walk_scene.h"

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
    // Speed 0: no strides, p = 1 with nothing walked, no fades.
    {"SpeedZero", 10, 0.0, 24, 11, 0.6, 1.0, 0, 1, kNone, kNone},
    // Exactly two strides: p = 1 on stride 2, not p = 0 on stride 3.
    {"WholeStrideCount", 4, 0.5, 2, 11, 0.6, 1.0, 4, 5, 0.0, 0.0},
    // Eleven markers: strides start at entries 0, 2, 4, 6, then the walk holds at 6.
    {"ElevenSecondStride", 33, 0.5, 24, 11, 0.6, 0.375, 4, 3, 0.5, kNone},
    {"ElevenThirdStride", 63, 0.5, 24, 11, 0.6, 0.625, 6, 5, 0.0, 0.4},
    {"ElevenFourthStride", 80, 0.5, 24, 11, 0.6, 80.0 / 24 - 3, 8, 7, 1 - (80.0 / 24 - 3.25) / 0.25, kNone},
    {"ElevenHeld", 100, 0.5, 24, 11, 0.6, 0.97, 8, 9, 0.0, 0.12},
    {"ElevenHeldLong", 400, 0.5, 24, 11, 0.6, 0.97, 8, 9, 0.0, 0.12},
    // Five markers: always the first window, held once the first stride is done.
    {"FiveFirstStride", 10, 0.5, 24, 5, 0.6, 10.0 / 24, 2, 1, 1 - (10.0 / 24 - 0.25) / 0.25, kNone},
    {"FiveHeld", 30, 0.5, 24, 5, 0.6, 0.97, 2, 3, 0.0, 0.12},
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
  make_rig();
  evaluate_logged(14);
  std::vector<double> frames = speed_read_frames();
  ASSERT_EQ(frames.size(), 15u); // the speed at the frame, then frames 2 to 15
  EXPECT_EQ(frames[0], 14);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(frames[i], i + 1);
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
    EXPECT_EQ(frames.back(), std::ceil(frame) + 1); // from frame 2 on, as at every frame
  }
}

TEST_F(WalkTest, CycleStepsFourCountsStridesUntilTheWalkEnds) {
  Rig rig = make_rig();
  ASSERT_EQ(load({int_entry("CycleSteps", 4)}), 0);
  for (auto [frame, cycle] : {std::pair{60.0, 2.5 / 2}, {80.0, 80.0 / 24 / 2}, {300.0, 0.97}}) {
    evaluate_logged(frame);
    auto cycles = args_of("CycleParam");
    ASSERT_FALSE(cycles.empty());
    EXPECT_NEAR(std::stod(cycles[0][2]), cycle, 1e-9) << frame;
  }
}

TEST_F(WalkTest, EqualMarkerPositionsKeepTheMastersPreviousPoint) {
  // Entry 2 on entry 0: the first half-stride's segment has no length.
  Rig rig = make_rig();
  kvh::Vec3 first = host.keyed_world_position(rig.markers[0], 0);
  for (int i = 0; i < 3; ++i) host.set_static(rig.markers[2], i, first[i] - first[i] * (i != 1));
  host.set_static(rig.markers[2], 0, 0);
  host.set_static(rig.markers[2], 2, 0);
  ASSERT_EQ(host.evaluate(18), 0); // second half: a real segment
  kvh::Vec3 before = {host.evaluated(rig.master, 0), host.evaluated(rig.master, 1),
                      host.evaluated(rig.master, 2)};
  ASSERT_EQ(host.evaluate(5), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.evaluated(rig.master, i), before[i]);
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
  EXPECT_EQ(speed_read_frames().size(), 1000001u);
  EXPECT_EQ(std::stod(args_of("CycleParam")[0][2]), 0.97);
}
