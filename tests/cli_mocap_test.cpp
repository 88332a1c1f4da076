// kalvern walks from-mocap: the recording's cycle, the joint maps, and bad
// recordings, each refused with its reason and no walk file left behind.
#if KALVERN_HAVE_ASSIMP
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"
#include "mocap.h"
#include "mocap_command.h"
#include "support/demo_walk.h"

namespace fs = std::filesystem;
using namespace kalvern;

namespace {

const fs::path kRecording = fs::path(AMBLER_SOURCE_DIR) / "tests" / "data" / "mocap" / "cmu_131_01_walk.bvh";

class MocapTest : public ::testing::Test {
 public:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("ambler_mocap_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string &name, const std::string &text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  // Runs the command; its exit code, with what it said on stderr.
  int run(MocapOptions o, std::string *said = nullptr) {
    if (o.out.empty()) o.out = (dir / "Walk.txt").string();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = from_mocap_command(o);
    ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    if (said) *said = err;
    return rc;
  }
  static std::string recording() {
    std::string text, error;
    EXPECT_TRUE(read_file(kRecording, &text, &error)) << error;
    return text;
  }
  // The recording cut to frames [from, to).
  static std::string cut(int from, int to) {
    std::string text = recording();
    size_t motion = text.find("MOTION");
    std::istringstream in(text.substr(motion));
    std::string line, out = text.substr(0, motion) + "MOTION\nFrames: " + std::to_string(to - from) + "\n";
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    out += line + "\n"; // Frame Time
    for (int f = 0; std::getline(in, line); ++f)
      if (f >= from && f < to) out += line + "\n";
    return out;
  }
};

std::string bvh_chain(int joints, const std::string &names, int frames, const std::string &value = "0") {
  std::string s = "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";
  for (int j = 0; j < joints; ++j)
    s += "JOINT " + names + std::to_string(j) + "\n{\nOFFSET 0 0.1 0\nCHANNELS 3 Zrotation Yrotation Xrotation\n";
  s += "End Site\n{\nOFFSET 0 0.1 0\n}\n";
  for (int j = 0; j < joints; ++j) s += "}\n";
  s += "}\nMOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.0333333\n";
  for (int f = 0; f < frames; ++f) {
    s += "0 " + value + " 0 0 0 0";
    for (int j = 0; j < joints; ++j) s += " 0 0 0";
    s += "\n";
  }
  return s;
}

}  // namespace

// The shared recording: one whole cycle of its steady walk, the left foot
// swinging in the first half and the right in the second, as the clock needs;
// a planted foot stands level on the ground.
TEST_F(MocapTest, RecordingGivesOneCycleWithTheFeetTakingTurns) {
  std::string error;
  std::optional<mocap::Clip> clip = mocap::read_mocap(kRecording.string(), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->world.size(), 995u);
  EXPECT_NEAR(clip->fps, 120.0, 0.01);
  std::optional<mocap::JointMap> map = mocap::map_joints(*clip, "", "", &error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->preset, "cmu");
  std::optional<mocap::Cycle> cycle = mocap::find_cycle(*clip, *map, &error);
  ASSERT_TRUE(cycle) << error;
  std::optional<mocap::Walk> walk = mocap::convert(*clip, *map, *cycle, 24, &error);
  ASSERT_TRUE(walk) << error;
  double seconds = (cycle->to - cycle->from) / clip->fps;
  EXPECT_GT(seconds, 0.8);
  EXPECT_LT(seconds, 1.4);
  EXPECT_TRUE(walk->retimed);
  EXPECT_EQ(walk->keys % 24, 0); // a key where the clock releases each foot and where it plants it
  EXPECT_GE(walk->keys, 48);
  EXPECT_GT(walk->travel, 0.9); // a grown-up's stride
  EXPECT_LT(walk->travel, 1.8);
  ASSERT_EQ(walk->parts.size(), 17u);
  // Each foot as the stride clock moves it: planted from its landing to its
  // release, the heel striking (toes up) or rising over the ball (toes flat),
  // never toes down into the ground and level in between; released, clear of
  // the ground from just after the release to just before the landing.
  const int keys = walk->keys;
  const double release = 1.0 / 24, eps = 1e-9;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side == 0 ? "left" : "right");
    const kvh::WalkPartKeys &foot = walk->parts[mocap::kFootL + side], &ball = walk->parts[mocap::kBallL + side];
    ASSERT_EQ(ball.keys.size(), static_cast<size_t>(keys) + 1);
    double swing_low = 1e9, swing_high = 0;
    int level = 0, heel_off = 0;
    for (size_t i = 0; i < foot.keys.size(); ++i) {
      double frame = foot.frames.empty() ? static_cast<double>(i) : foot.frames[i];
      double phase = std::fmod(frame / keys + (side == 0 ? 1.0 : 0.5), 1.0); // as the left foot's
      const std::array<double, 6> &key = foot.keys[i];
      if (phase > release + eps && phase < 0.5 - eps) {
        if (phase > release + 0.01 + eps && phase < 0.5 - 0.01 - eps) swing_low = std::min(swing_low, key[1]);
        swing_high = std::max(swing_high, key[1]);
        continue;
      }
      ASSERT_EQ(frame, std::nearbyint(frame)) << "a planted foot is keyed on the walk's keys";
      double bend = ball.keys[static_cast<size_t>(frame)][4];
      EXPECT_GE(key[1], 0.0) << frame;
      EXPECT_LT(key[1], 0.05) << frame;
      if (key[4] < 0) {
        EXPECT_NEAR(bend, -key[4], 1e-6) << frame; // the toes flat on the ground as the heel rises
        EXPECT_GT(key[1], 0.0) << frame;           // over the ball
        ++heel_off;
      } else {
        EXPECT_GE(bend, -key[4]) << frame; // toes never turned down into the ground
      }
      if (std::abs(key[4]) < 0.02 && std::abs(key[5]) < 0.05 && key[1] < 1e-3) ++level;
    }
    EXPECT_GT(swing_low, 0.05);
    EXPECT_GT(swing_high, 0.15);
    EXPECT_GE(level, 2);
    EXPECT_GE(heel_off, keys / 8);
  }
  // In place: the root's forward motion is a sway about the spot, not travel.
  double low = 1e9, high = -1e9;
  for (const auto &key : walk->parts[mocap::kRoot].keys) {
    low = std::min(low, key[2]);
    high = std::max(high, key[2]);
  }
  EXPECT_LT(high - low, 0.2);
  EXPECT_EQ(walk->parts[mocap::kRoot].rest[1], walk->rest_height);
}

TEST_F(MocapTest, GivenFramesAndMapFile) {
  std::string said;
  MocapOptions o;
  o.file = kRecording.string();
  o.cycle = "503:634";
  ASSERT_EQ(run(o, &said), 0) << said;
  EXPECT_TRUE(fs::exists(dir / "Walk.txt"));

  std::string map = write("joints.map",
                          "# the recording's names\nroot = Hips\nfoot_l = LeftAnkle\nfoot_r = RightAnkle\n"
                          "ball_l = LeftToe\nball_r = RightToe\nchest = Chest2\nupper_arm_l = -\n");
  o.map = map;
  o.out = (dir / "Mapped.txt").string();
  ASSERT_EQ(run(o, &said), 0) << said;

  struct Bad {
    const char *map_text, *cycle, *message;
  } bad[] = {
      {"root = Hips\nfoot_l = LeftFoot\n", "auto", "no joint LeftFoot for the left foot"},
      {"root = Hips\nknee_l = LeftKnee\n", "auto", "expected `part = joint`"},
      {"root = Hips\nfoot_l = LeftAnkle\nfoot_r = RightAnkle\nball_l = LeftToe\n", "auto", "maps no joint to the right toe ball"},
      {nullptr, "600:2000", "is not within frames 0 to 994"},
      {nullptr, "634:503", "is not within"},
      {nullptr, "5-9", "--cycle wants auto or FROM:TO"},
      {nullptr, "0:50", "does not travel"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.message);
    MocapOptions w;
    w.file = kRecording.string();
    w.cycle = b.cycle;
    if (b.map_text) w.map = write("bad.map", b.map_text);
    w.out = (dir / "Bad.txt").string();
    EXPECT_EQ(run(w, &said), 1);
    EXPECT_NE(said.find(b.message), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "Bad.txt"));
  }
  o.map = "nosuchpreset";
  EXPECT_EQ(run(o, &said), 1);
}

// Bad recordings: each refused with its reason (what was seen, and what to
// try), no walk file written, no crash or hang.
TEST_F(MocapTest, BadRecordingsAreRefused) {
  std::string nan = cut(480, 800);
  nan.replace(nan.find("\n", nan.find("Frame Time")) + 1, 8, "nan nan ");
  std::string huge = cut(480, 800);
  huge.replace(huge.find("\n", huge.find("Frame Time")) + 1, 8, "1e30 1  ");
  struct Case {
    const char *what;
    std::string text;
    std::vector<const char *> message;
  } cases[] = {
      {"plain text", "this is not motion capture\n", {"is not a motion-capture file"}},
      {"a skeleton without legs", bvh_chain(3, "Spine", 40), {"for the left foot"}},
      {"shorter than one cycle", cut(480, 600), {"shorter than one gait cycle", "lifts off once", "--cycle FROM:TO"}},
      {"a crouch and a raised leg before the walk",
       cut(0, 560),
       {"no whole gait cycle found in the 560 frames", "the left foot lifts off", "m/s at most", "--cycle FROM:TO"}},
      {"not a number", nan, {"not a finite number"}},
      {"huge values", huge, {"too large"}},
      {"10,000 joints", bvh_chain(10000, "J", 2), {"10001 joints; at most 1000"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MocapOptions o;
    o.file = write("in.bvh", c.text);
    std::string said;
    EXPECT_EQ(run(o, &said), 1);
    for (const char *m : c.message) EXPECT_NE(said.find(m), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "Walk.txt"));
  }
  MocapOptions o;
  o.file = (dir / "missing.bvh").string();
  std::string said;
  EXPECT_EQ(run(o, &said), 1);
  EXPECT_NE(said.find("no such file"), std::string::npos) << said;
}

// A walker built in code: the root travels along -Z at a steady pace, the feet
// take turns, each swinging `lift` high (the toes half as high) over 35 % of
// the cycle, flat on the ground the rest of the time.  With a ramp it starts
// from standing and stops again, speeding up and slowing down over `ramp`
// seconds before and after its steady cycles.
mocap::Clip walker(double pace, double stride, double lift, double fps, int cycles, double ramp = 0) {
  const char *names[] = {"Hips", "LeftAnkle", "LeftToe", "LeftTip", "RightAnkle", "RightToe", "RightTip"};
  const int parents[] = {-1, 0, 1, 2, 0, 4, 5};
  mocap::Clip clip;
  clip.fps = fps;
  for (int j = 0; j < 7; ++j) clip.joints.push_back(names[j]), clip.parent.push_back(parents[j]);
  auto at = [](double x, double y, double z) {
    kvh::Mat4 m = kvh::mat_identity();
    m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
    return m;
  };
  auto pose = [&](double hips_z, const double foot_z[2], const double foot_up[2]) {
    std::vector<kvh::Mat4> w{at(0, 0.9, hips_z)};
    for (int s = 0; s < 2; ++s) {
      double x = s == 0 ? 0.1 : -0.1, up = foot_up[s];
      w.push_back(at(x, 0.08 + up, foot_z[s]));
      w.push_back(at(x, 0.02 + 0.5 * up, foot_z[s] - 0.13));
      w.push_back(at(x, 0.01 + 0.5 * up, foot_z[s] - 0.19));
    }
    return w;
  };
  const double zero[2] = {0, 0};
  clip.rest = pose(0, zero, zero);
  double period = stride / pace, swing = 0.35, steady = cycles * period;
  int frames = static_cast<int>((steady + 2 * ramp) * fps);
  double travelled = 0;
  for (int f = 0; f < frames; ++f) {
    double t = f / fps, z[2], up[2];
    double speed_up = ramp > 0 ? std::clamp(t / ramp, 0.0, 1.0) : 1.0;
    double slow_down = ramp > 0 ? std::clamp((steady + 2 * ramp - t) / ramp, 0.0, 1.0) : 1.0;
    if (f > 0) travelled += pace * std::min(speed_up, slow_down) / fps;
    for (int s = 0; s < 2; ++s) {
      // Each foot steps one stride per stride the body travels, the right half a stride after the left.
      double phase = travelled / stride - 0.5 * s, whole = std::floor(phase), u = (phase - whole) / swing;
      double moved = u < 1 ? 0.5 - 0.5 * std::cos(3.14159265358979 * u) : 1.0;
      z[s] = -(whole + moved) * stride + (s == 0 ? 0.0 : -0.5 * stride) + 0.25 * stride;
      up[s] = u < 1 ? lift * std::sin(3.14159265358979 * u) : 0.0;
    }
    clip.world.push_back(pose(-travelled, z, up));
  }
  return clip;
}

// Slow to brisk, every pace a person walks at: the contacts come from the
// feet's own motion against the walker's pace and leg, so a slow shuffle whose
// toes never rise a centimetre is read as steps; a march on the spot and feet
// dragged along the floor are not.  Each walk found walks the demo's character.
TEST(MocapCore, CyclesAtEveryPace) {
  struct Case {
    const char *what;
    double pace, stride, lift, fps, ramp;
    const char *refused; // nullptr: a cycle is found
  } cases[] = {
      {"a slow shuffle", 0.17, 0.4, 0.012, 120, 0, nullptr},
      {"a stroll", 0.8, 1.0, 0.06, 120, 0, nullptr},
      {"a brisk walk at 30 fps", 1.6, 1.5, 0.12, 30, 0, nullptr},
      {"start, walk and stop", 1.0, 1.2, 0.08, 120, 2.0, nullptr},
      {"a slow start, walk and stop", 0.25, 0.5, 0.02, 60, 4.0, nullptr},
      {"a march on the spot", 0.0005, 0.001, 0.08, 120, 0, "too little for a stride"},
      {"feet dragged along the floor", 0.17, 0.4, 0.0, 120, 0, "the feet never leave the ground"},
  };
  const std::string map_text = "root = Hips\nfoot_l = LeftAnkle\nfoot_r = RightAnkle\nball_l = LeftToe\nball_r = RightToe\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mocap::Clip clip = walker(c.pace, c.stride, c.lift, c.fps, 4, c.ramp);
    std::string error;
    std::optional<mocap::JointMap> map = mocap::map_joints(clip, "walker.map", map_text, &error);
    ASSERT_TRUE(map) << error;
    std::optional<mocap::Cycle> cycle = mocap::find_cycle(clip, *map, &error);
    if (c.refused) {
      EXPECT_FALSE(cycle);
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(cycle) << error;
    double period = c.stride / c.pace;
    EXPECT_NEAR((cycle->to - cycle->from) / c.fps, period, 0.03 * period);
    // Taken from the steady walk, not where it speeds up or slows down.
    EXPECT_GE(cycle->from / c.fps, c.ramp - 0.02 * period);
    EXPECT_LE(cycle->to / c.fps, c.ramp + 4 * period + 0.02 * period);
    std::optional<mocap::Walk> walk = mocap::convert(clip, *map, *cycle, 24, &error);
    ASSERT_TRUE(walk) << error;
    EXPECT_TRUE(walk->retimed);
    EXPECT_NEAR(walk->travel, c.stride, 0.02 * c.stride);
    // Its feet shaped to the stride clock, it walks the demo's character as
    // cleanly as the sample walks do, a shuffle whose feet hardly rise too.
    fs::path out = fs::temp_directory_path() / ("ambler_mocap_walker_" + std::to_string(getpid())) / c.what;
    fs::create_directories(out);
    ASSERT_TRUE(write_file_atomic(out / "walk.txt", kvh::walk_scene_text(walk->parts), &error)) << error;
    expect_walks_cleanly(walk_on_demo_character((out / "walk.txt").string(), out), c.what);
    std::error_code ec;
    fs::remove_all(out.parent_path(), ec);
  }
}

// The variants of the shared recording (tests/mocap_variants.py, made at build
// time): each converts with --cycle auto to the walk the original gives, timed
// and sized as the variant is, and walks the demo's character as cleanly as
// the sample walks do, its skate by contact no worse than theirs.
struct Variant {
  const char *name;
  double seconds; // the cycle's length against the original's
  double travel;  // the stride against the original's
};
const Variant kVariants[] = {
    {"half_speed", 2.0, 1.0},   {"third_speed", 3.0, 1.0}, {"cut_mid_stride", 0, 1.0}, {"mirrored", 1.0, 1.0},
    {"shorter", 1.0, 0.8},      {"centimetres", 1.0, 1.0}, {"thirty_fps", 0, 1.0},
};

class MocapVariantTest : public ::testing::TestWithParam<Variant> {
 public:
  static std::optional<mocap::Walk> original;
  static fs::path dir;
  static void SetUpTestSuite() {
    // Each variant runs in a process of its own, side by side with the others.
    dir = fs::temp_directory_path() / ("ambler_mocap_variants_" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::string error;
    std::optional<mocap::Clip> clip = mocap::read_mocap(kRecording.string(), &error);
    std::optional<mocap::JointMap> map = clip ? mocap::map_joints(*clip, "", "", &error) : std::nullopt;
    std::optional<mocap::Cycle> cycle = map ? mocap::find_cycle(*clip, *map, &error) : std::nullopt;
    if (cycle) original = mocap::convert(*clip, *map, *cycle, 24, &error);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
std::optional<mocap::Walk> MocapVariantTest::original;
fs::path MocapVariantTest::dir;

TEST_P(MocapVariantTest, ConvertsAndWalksCleanly) {
  const Variant &v = GetParam();
  ASSERT_TRUE(original);
  std::string error, file = std::string(AMBLER_MOCAP_VARIANTS) + "/" + v.name + ".bvh";
  std::optional<mocap::Clip> clip = mocap::read_mocap(file, &error);
  ASSERT_TRUE(clip) << error;
  std::optional<mocap::JointMap> map = mocap::map_joints(*clip, "", "", &error);
  ASSERT_TRUE(map) << error;
  std::optional<mocap::Cycle> cycle = mocap::find_cycle(*clip, *map, &error);
  ASSERT_TRUE(cycle) << error;
  std::optional<mocap::Walk> walk = mocap::convert(*clip, *map, *cycle, 24, &error);
  ASSERT_TRUE(walk) << error;
  EXPECT_TRUE(walk->retimed);
  double seconds = walk->seconds / original->seconds, travel = walk->travel / original->travel;
  if (v.seconds > 0) {
    EXPECT_NEAR(seconds, v.seconds, 0.02 * v.seconds);
  } else {
    EXPECT_NEAR(seconds, 1.0, 0.1); // another stretch of the same walk
  }
  EXPECT_NEAR(travel, v.travel, v.seconds > 0 ? 0.01 : 0.3);
  if (std::string(v.name) == "centimetres") {
    EXPECT_NEAR(walk->rest_height, original->rest_height, 1e-4);
  }
  if (std::string(v.name) == "mirrored") {
    EXPECT_NEAR(walk->step_left, original->step_right, 0.01);
    EXPECT_NEAR(walk->step_right, original->step_left, 0.01);
  }

  fs::path out = MocapVariantTest::dir / v.name;
  fs::create_directories(out);
  ASSERT_TRUE(write_file_atomic(out / "walk.txt", kvh::walk_scene_text(walk->parts), &error)) << error;
  DemoWalk w = walk_on_demo_character((out / "walk.txt").string(), out);
  expect_walks_cleanly(w, v.name);
}

INSTANTIATE_TEST_SUITE_P(Variants, MocapVariantTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

TEST(MocapCore, LoopsCloseAndResample) {
  std::vector<double> v{0, 1, 2, 3, 4}; // drifts 4 over the cycle
  mocap::close_loop(v);
  for (double x : v) EXPECT_NEAR(x, 0, 1e-12);
  std::vector<double> wave{0, 1, 0, -1, 0};
  std::vector<double> r = mocap::resample(wave, 8);
  ASSERT_EQ(r.size(), 9u);
  EXPECT_DOUBLE_EQ(r[1], 0.5);
  EXPECT_DOUBLE_EQ(r[2], 1.0);
  EXPECT_DOUBLE_EQ(r[8], r[0]);
  // Closed where it moves, reckoned from a still stretch: that stretch keeps its values.
  std::vector<double> foot{0, 0, 0, 1, 2, 1, 0.3}; // ends 0.3 off its start
  mocap::close_loop_where_moving(foot, 1);
  EXPECT_DOUBLE_EQ(foot[1], 0.0);
  EXPECT_NEAR(foot[2], 0.0, 1e-3);
  EXPECT_DOUBLE_EQ(foot[6], foot[0]);
  std::vector<double> masked{0, 1, 1, 1, 0.5};
  mocap::close_loop_where_moving(masked, 0, {false, true, false, false, false});
  EXPECT_DOUBLE_EQ(masked[2], masked[3]); // unflagged steps take none of the drift
  EXPECT_DOUBLE_EQ(masked[4], masked[0]);
  std::vector<double> turn{3.0, -3.0, -2.9}; // crosses pi
  mocap::unwrap(turn);
  EXPECT_NEAR(turn[1], -3.0 + 2 * 3.14159265358979, 1e-9);
  EXPECT_NEAR(turn[2] - turn[1], 0.1, 1e-9);
}
#endif
