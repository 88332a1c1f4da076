// The built-in demo end to end through the command line's session: the
// character walks, and its outputs exist and hold what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "demo_script.h"
#include "files.h"
#include "scene_report.h"
#include "picture.h"
#include "script.h"
#include "session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string &line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

kalvern::SessionOptions options(const fs::path &base, std::ostream &out) {
  kalvern::SessionOptions o;
  o.base = base;
  o.plugin = plugin_path();
  o.out = &out;
  o.fresh_copy = true;
  return o;
}

// One demo run shared by the tests below (it is the slow part).
class CliDemoTest : public ::testing::Test {
 protected:
  static fs::path dir;
  static std::string printed;
  static std::vector<kvh::Vec3> markers;
  static kalvern::Summary summary;
  static std::string failure;

  static void SetUpTestSuite() {
    // ctest runs each test in a process of its own, several at once: a folder per process.
    std::random_device random;
    dir = fs::temp_directory_path() / ("kalvern_demo_test_" + std::to_string(random()) + "_" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(dir);
    std::ostringstream out;
    kalvern::Session session(options(dir, out));
    try {
      kalvern::run_script(session, kalvern::demo_script_text(), "demo.kvs", {{"frames", "120"}});
    } catch (const kalvern::UserError &e) {
      failure = e.what();
    }
    printed = out.str();
    markers = session.trace().markers;
    summary = session.summary();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void SetUp() override { ASSERT_EQ(failure, "") << printed; }
};
fs::path CliDemoTest::dir;
std::string CliDemoTest::printed, CliDemoTest::failure;
std::vector<kvh::Vec3> CliDemoTest::markers;
kalvern::Summary CliDemoTest::summary;

}  // namespace

// The program runs the script kept in examples/, as it stands.
TEST(CliDemoScript, IsTheExampleScript) {
  std::string text, error;
  ASSERT_TRUE(kalvern::read_file(fs::path(AMBLER_SOURCE_DIR) / "examples" / "demo.kvs", &text, &error)) << error;
  EXPECT_EQ(text, kalvern::demo_script_text());
}

// The walk: strides over the generated markers, feet that do not slide while
// planted, and a summary that says so.
TEST_F(CliDemoTest, WalksAndSaysSo) {
  EXPECT_EQ(summary.frames, 121u);
  EXPECT_GE(summary.strides, 3.0);
  EXPECT_LT(summary.largest_slide, 1e-9);
  EXPECT_GE(markers.size(), 10u);
  EXPECT_NE(printed.find("strides walked:"), std::string::npos) << printed;
  for (const char *measure : {"foot skate:", "largest one-frame move, Master:", "largest heading against travel:"})
    EXPECT_NE(printed.find(measure), std::string::npos) << printed;
  EXPECT_LT(summary.measures.heading.value, 1.0);
  EXPECT_FALSE(summary.measures.not_finite);
  EXPECT_EQ(printed.find("[Error]"), std::string::npos) << printed;
  for (const char *f : {"demo.csv", "demo.scene", "summary.txt", "walks/Stroll.txt", "walks/BriskWalk.txt"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
}

// Every planted frame of a foot in the CSV (no fade, or a fade of 0) stands on
// a marker: its ground position is the marker's.  Each foot uses several.  The
// markers are as wide as the walk's stance: no foot swings out past its side's.
TEST_F(CliDemoTest, CsvFeetStandOnTheMarkersWhenPlanted) {
  std::ifstream in(dir / "demo.csv");
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, kalvern::kCsvHeader);
  std::set<size_t> used[2];
  size_t planted = 0, rows = 0;
  double widest[2] = {-1e300, 1e300}, outward = 0; /* the left markers' largest X, the right ones' smallest */
  for (size_t i = 0; i < markers.size(); ++i)
    widest[i % 2] = i % 2 ? std::min(widest[1], markers[i][0]) : std::max(widest[0], markers[i][0]);
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line, ',');
    ASSERT_EQ(f.size(), 18u) << line;
    ++rows;
    int foot = f[1] == "FootLeftParent" ? 0 : f[1] == "FootRightParent" ? 1 : -1;
    if (foot >= 0) outward = std::max(outward, foot == 0 ? std::stod(f[2]) - widest[0] : widest[1] - std::stod(f[2]));
    if (foot < 0 || !(f[8].empty() || std::stod(f[8]) == 0.0)) continue;
    ++planted;
    double x = std::stod(f[2]), z = std::stod(f[4]);
    size_t best = markers.size();
    for (size_t i = 0; i < markers.size(); ++i)
      if (std::fabs(markers[i][0] - x) < 2e-9 && std::fabs(markers[i][2] - z) < 2e-9) best = i;
    ASSERT_LT(best, markers.size()) << "a planted foot off the markers: " << line;
    used[foot].insert(best);
  }
  EXPECT_EQ(rows, 121u * 20); // 18 parts of Bob and the two foot parents
  EXPECT_GT(planted, 100u);
  EXPECT_LT(outward, 0.005) << "a foot swings out past its markers";
  EXPECT_GE(used[0].size(), 3u);
  EXPECT_GE(used[1].size(), 3u);
  for (size_t m : used[0]) EXPECT_EQ(m % 2, 0u) << "left foot on a right marker";
  for (size_t m : used[1]) EXPECT_EQ(m % 2, 1u) << "right foot on a left marker";
}

// The pictures: the PNG has its size and is not blank; the SVG is an SVG.
TEST_F(CliDemoTest, Pictures) {
  if (!kalvern::pictures_available()) GTEST_SKIP() << "this build draws no pictures";
  kalvern::PngFacts png;
  ASSERT_TRUE(kalvern::read_png_facts(dir / "demo.png", &png));
  EXPECT_EQ(png.width, kalvern::kPictureWidth);
  EXPECT_EQ(png.height, kalvern::kPictureHeight);
  EXPECT_GT(png.colours, 50u);
  std::string svg, error;
  ASSERT_TRUE(kalvern::read_file(dir / "demo.svg", &svg, &error)) << error;
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_GT(svg.size(), 10000u);
}

// The saved scene holds the character and the instance with both walks.
TEST_F(CliDemoTest, SavedSceneInspects) {
  std::ostringstream out;
  kalvern::Session session(options(dir, out));
  std::string text = kalvern::inspect_scene(session, (dir / "demo.scene").string());
  EXPECT_NE(text.find("\n    Bob_Root [Null] at 0 0.95 0, 1 key(s)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("block \"Gaitline\""), std::string::npos) << text;
  EXPECT_NE(text.find("Walks = 19\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Master = Bob_Master\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FootL = FootLeftParent\n"), std::string::npos) << text;
}
