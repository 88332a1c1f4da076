// kalvern walks from-mocap: the recording's cycle, the joint maps, and bad
// recordings, each refused with its reason and no walk file left behind.
#if KALVERN_HAVE_ASSIMP
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"
#include "mocap.h"
#include "mocap_command.h"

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
// swinging in the first half and the right in the second, as the clock needs.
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
  EXPECT_EQ(walk->keys, static_cast<int>(std::lround(seconds * 24)));
  EXPECT_GT(walk->travel, 0.9); // a grown-up's stride
  EXPECT_LT(walk->travel, 1.8);
  ASSERT_EQ(walk->parts.size(), 17u);
  const kvh::WalkPartKeys &left = walk->parts[mocap::kFootL], &right = walk->parts[mocap::kFootR];
  double left_first = 0, left_second = 0, right_first = 0, right_second = 0;
  for (int k = 0; k <= walk->keys; ++k) {
    bool first = 2 * k < walk->keys;
    (first ? left_first : left_second) = std::max(first ? left_first : left_second, left.keys[k][1]);
    (first ? right_first : right_second) = std::max(first ? right_first : right_second, right.keys[k][1]);
  }
  EXPECT_GT(left_first, 0.05);
  EXPECT_EQ(left_second, 0.0);
  EXPECT_GT(right_second, 0.05);
  EXPECT_EQ(right_first, 0.0);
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

// Bad recordings: each refused with its reason, no walk file written, no
// crash or hang.
TEST_F(MocapTest, BadRecordingsAreRefused) {
  std::string nan = cut(480, 800);
  nan.replace(nan.find("\n", nan.find("Frame Time")) + 1, 8, "nan nan ");
  std::string huge = cut(480, 800);
  huge.replace(huge.find("\n", huge.find("Frame Time")) + 1, 8, "1e30 1  ");
  struct Case {
    const char *what;
    std::string text;
    const char *message;
  } cases[] = {
      {"plain text", "this is not motion capture\n", "is not a motion-capture file"},
      {"a skeleton without legs", bvh_chain(3, "Spine", 40), "for the left foot"},
      {"standing still", cut(0, 90), "the left foot never leaves the ground"},
      {"shorter than one cycle", cut(480, 600), "shorter than one gait cycle"},
      {"no steady cycle", cut(300, 520), "no whole gait cycle found"},
      {"not a number", nan, "not a finite number"},
      {"huge values", huge, "too large"},
      {"10,000 joints", bvh_chain(10000, "J", 2), "10001 joints; at most 1000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MocapOptions o;
    o.file = write("in.bvh", c.text);
    std::string said;
    EXPECT_EQ(run(o, &said), 1);
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "Walk.txt"));
  }
  MocapOptions o;
  o.file = (dir / "missing.bvh").string();
  std::string said;
  EXPECT_EQ(run(o, &said), 1);
  EXPECT_NE(said.find("no such file"), std::string::npos) << said;
}

// The same recording counted in centimetres gives the same walk in metres.
TEST_F(MocapTest, CentimetresAreTakenAsSuch) {
  std::string text = recording(), out;
  std::istringstream in(text);
  std::string line;
  bool motion = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "OFFSET" || (motion && first != "Frames:" && first != "Frame")) {
      std::vector<std::string> w;
      if (first != "OFFSET") w.push_back(first);
      for (std::string x; words >> x;) w.push_back(x);
      std::string scaled = first == "OFFSET" ? "OFFSET" : "";
      for (size_t i = 0; i < w.size(); ++i) {
        double v = std::stod(w[i]);
        bool length = first == "OFFSET" || i < 3; // offsets and the root's position
        scaled += (scaled.empty() ? "" : " ") + std::to_string(length ? v * 100.0 : v);
      }
      out += scaled + "\n";
    } else {
      out += line + "\n";
    }
    motion |= first == "MOTION";
  }
  std::string error;
  auto convert = [&](const std::string &path) {
    std::optional<mocap::Clip> clip = mocap::read_mocap(path, &error);
    EXPECT_TRUE(clip) << error;
    std::optional<mocap::JointMap> map = mocap::map_joints(*clip, "", "", &error);
    std::optional<mocap::Cycle> cycle = mocap::find_cycle(*clip, *map, &error);
    EXPECT_TRUE(cycle) << error;
    return *mocap::convert(*clip, *map, *cycle, 24, &error);
  };
  mocap::Walk metres = convert(kRecording.string()), centimetres = convert(write("cm.bvh", out));
  EXPECT_EQ(centimetres.cycle.from, metres.cycle.from);
  EXPECT_EQ(centimetres.cycle.to, metres.cycle.to);
  EXPECT_NEAR(centimetres.travel, metres.travel, 1e-4);
  EXPECT_NEAR(centimetres.rest_height, metres.rest_height, 1e-4);
}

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
  std::vector<double> turn{3.0, -3.0, -2.9}; // crosses pi
  mocap::unwrap(turn);
  EXPECT_NEAR(turn[1], -3.0 + 2 * 3.14159265358979, 1e-9);
  EXPECT_NEAR(turn[2] - turn[1], 0.1, 1e-9);
}
#endif
