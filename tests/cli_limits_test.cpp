// The command line at scale and at its limits: name patterns that would
// take exponential time or a call per character, hierarchies thousands of
// levels deep, a row of ten thousand chained markers, script values that
// double without end, and lines longer than a fixed buffer.  The time limits
// are far above what these take; only a return of the old quadratic or
// exponential paths would reach them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files.h"
#include "glob.h"
#include "scene_file.h"
#include "scene_report.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class CliLimitsTest : public CliSession {};

std::string repeat(const std::string &line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

}  // namespace

TEST(CliGlob, MatchesLikeTheShell) {
  struct Case {
    const char *pattern, *text;
    bool match;
  } cases[] = {
      {"", "", true},          {"", "a", false},          {"*", "", true},
      {"*", "Bob_Foot_L", true}, {"Bob_*", "Bob_Foot_L", true}, {"Bob_*", "Bo", false},
      {"*_L", "Bob_Foot_L", true}, {"*_L", "Bob_Foot_R", false}, {"?", "", false},
      {"?", "a", true},        {"B?b", "Bob", true},      {"B?b", "Bobb", false},
      {"*o*o*", "Foot", true}, {"*o*o*", "Fot", false},    {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXcYb", false}, {"**a**", "a", true},    {"*a*", "bbb", false},
      {"*?", "", false},       {"*ab", "aab", true},      {"*aab", "aaab", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kalvern::glob_match(c.pattern, c.text), c.match) << c.pattern << " on " << c.text;
}

// Each star backtracking into every earlier one took exponential time; a call
// per character overflowed the stack on a long name.
TEST(CliGlob, HardCasesInBoundedTime) {
  auto start = std::chrono::steady_clock::now();
  std::string many_stars = repeat("*a", 12) + "*b";
  EXPECT_FALSE(kalvern::glob_match(many_stars, std::string(40, 'a')));
  EXPECT_TRUE(kalvern::glob_match(many_stars, std::string(40, 'a') + "b"));
  std::string long_name(1 << 20, 'y');
  EXPECT_FALSE(kalvern::glob_match("*x", long_name));
  EXPECT_TRUE(kalvern::glob_match("*y", long_name));
  EXPECT_FALSE(kalvern::glob_match(repeat("*y", 50) + "x", long_name));
  EXPECT_LT(seconds_since(start), 20.0);
}

TEST_F(CliLimitsTest, TrackPatternsOnLongNamesInBoundedTime) {
  auto start = std::chrono::steady_clock::now();
  std::string stars = repeat("*a", 12) + "*b";
  EXPECT_EQ(failure("object " + std::string(40, 'a') + "\ntrack " + stars),
            "t.kvs:2: no object matches '" + stars + "'");
  std::string long_name(1000000, 'y');
  EXPECT_EQ(failure("object " + long_name + "\ntrack *x"), "t.kvs:2: no object matches '*x'");
  EXPECT_LT(seconds_since(start), 30.0);
}

// A chain 20,000 objects deep: made, saved, loaded and shown by inspect, with
// each level's offset adding up in the world position of the deepest.
TEST_F(CliLimitsTest, DeepChainLoadsAndInspectsReadably) {
  const int depth = 20000;
  auto start = std::chrono::steady_clock::now();
  kvh::Obj above = 0, last = 0;
  for (int i = 0; i < depth; ++i) {
    last = host().create_object("Null", "N" + std::to_string(i));
    ASSERT_EQ(host().name(last), "N" + std::to_string(i));
    if (above) {
      ASSERT_TRUE(host().set_parent(last, above));
    }
    host().set_static(last, 0, 1.0);
    above = last;
  }
  EXPECT_FALSE(host().set_parent(host().find("N0"), last)) << "a cycle";
  EXPECT_EQ(host().keyed_world_position(last, 0)[0], depth);
  std::string error;
  ASSERT_TRUE(kalvern::write_file_atomic(dir / "deep.scene", kvh::write_scene_text(host()), &error)) << error;

  std::ostringstream shown;
  kalvern::SessionOptions o = options();
  o.out = &shown;
  kalvern::Session fresh(o);
  std::string text = kalvern::inspect_scene(fresh, (dir / "deep.scene").string());
  EXPECT_LT(seconds_since(start), 120.0);

  kvh::Host &loaded = fresh.host();
  kvh::Obj deepest = loaded.find("N" + std::to_string(depth - 1));
  ASSERT_NE(deepest, 0);
  EXPECT_EQ(loaded.roots().size(), 1u);
  EXPECT_EQ(loaded.keyed_world_position(deepest, 0)[0], depth);
  size_t lines = 0, longest = 0, at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    std::string line = text.substr(at, end - at);
    /* the tree's lines, not the paths shown around them */
    if (line.find(" [Null]") != std::string::npos) longest = std::max(longest, line.size());
  }
  EXPECT_LT(longest, 120u) << "the indent grows with the depth";
  EXPECT_GE(lines, static_cast<size_t>(depth));
  EXPECT_NE(text.find("\n    N1 [Null] at 1 0 0, 1 key(s)\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(34, ' ') + "N16 [Null]"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(34, ' ') + "(level 19999) N19999 [Null]"), std::string::npos);

  std::ostringstream listed;
  o.out = &listed;
  kalvern::Session again(o);
  kalvern::run_script(again, "load deep.scene\nlist\n", "list.kvs");
  EXPECT_NE(listed.str().find("\n" + std::string(32, ' ') + "(level 17) N17 (Null)\n"), std::string::npos);
  EXPECT_LT(seconds_since(start), 180.0);
}

// "Step Amount" at its panel's maximum makes a chain of markers; a recorded
// frame then records the rig, and the markers' places once.
TEST_F(CliLimitsTest, TenThousandStepsThenARecordedFrame) {
  auto start = std::chrono::steady_clock::now();
  run(R"(
object Footsteps
object Bob_Master
object Bob_Root under Bob_Master at 0 0.95 0
object Bob_Foot_L under Bob_Master at 0.1 0 0
object Bob_Foot_R under Bob_Master at -0.1 0 0
instance
control Ambler Master Bob_Master
press Ambler AutoSetup
control Ambler Footsteps Footsteps
control Ambler "Parent Steps" on
control Ambler "Step Amount" 10000
press Ambler Generate
play 1 1
export csv one.csv
)");
  EXPECT_LT(seconds_since(start), 120.0);
  const kalvern::Trace &t = session->trace();
  EXPECT_GE(t.markers.size(), 10000u);
  ASSERT_EQ(t.frames.size(), 1u);
  EXPECT_EQ(t.names, (std::vector<std::string>{"Footsteps", "Bob_Master", "Bob_Root", "Bob_Foot_L", "Bob_Foot_R"}));
  // The markers' places start with Footsteps itself; the last one is the end
  // of the chain.
  kvh::Obj last = host().find("FootStep" + std::to_string(t.markers.size() - 2));
  ASSERT_NE(last, 0);
  EXPECT_TRUE(host().children(last).empty());
  EXPECT_EQ(host().parent(last), host().find("FootStep" + std::to_string(t.markers.size() - 3)));
  kvh::Vec3 far = host().keyed_world_position(last, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(far[c], t.markers.back()[c], 1e-6);
}

TEST_F(CliLimitsTest, ValueAndLineLimits) {
  const std::string limit = std::to_string(kalvern::kMaxLineBytes);
  std::string doubling = "let a x\n" + repeat("let a $a$a\n", 40);
  std::string half = "let a x\n" + repeat("let a $a$a\n", 19); // half the limit
  std::string many;
  for (int i = 1; i <= 128; ++i) many += "let v" + std::to_string(i) + " $a\n";
  struct Case {
    std::string script, message;
  } cases[] = {
      {doubling, "t.kvs:21: with its variables put in, the line would be longer than " + limit + " bytes"},
      {half + "echo $a$a\necho $a$a$a", "t.kvs:22: with its variables put in, a word would be longer than " + limit +
                                          " bytes"},
      {half + "echo $a $a\necho $a $a $a", "t.kvs:22: with its variables put in, the line would be longer than " +
                                              limit + " bytes"},
      {half + many, "t.kvs:148: the variables together would hold more than " +
                        std::to_string(kalvern::kMaxVariableBytes) + " bytes"},
      {"echo ok\necho " + std::string(kalvern::kMaxLineBytes, 'z'), "t.kvs:2: the line is longer than " + limit +
                                                                        " bytes"},
      {"let a " + std::string(kalvern::kMaxLineBytes - 6, 'z') + "\necho $a", ""},
  };
  for (const Case &c : cases) {
    out.str("");
    EXPECT_EQ(failure(c.script), c.message) << c.script.substr(0, 60);
  }
  EXPECT_EQ(failure("echo $big", {{"big", std::string(kalvern::kMaxLineBytes + 1, 'z')}}),
            "t.kvs: the value of 'big' would be longer than " + limit + " bytes");
}

// Lines of any length come out whole; a tolerance below 0 is refused.
TEST_F(CliLimitsTest, LongNamesInPrintAndExpect) {
  std::string name(300, 'n');
  run("object " + name + " at 1 2 3\nframe 0\nprint " + name + "\nprint " + name + " x\n");
  std::string printed = out.str(), place = name + " at 1.000000 2.000000 3.000000 turned ";
  EXPECT_EQ(printed.substr(0, place.size()), place);
  size_t end = printed.find('\n');
  ASSERT_NE(end, std::string::npos);
  std::istringstream angles(printed.substr(place.size(), end - place.size()));
  double h = 1, p = 1, b = 1;
  std::string rest;
  angles >> h >> p >> b >> rest;
  EXPECT_TRUE(h == 0 && p == 0 && b == 0 && rest.empty()) << printed.substr(place.size());
  EXPECT_EQ(printed.substr(end + 1), name + " x = 1\n");
  struct Case {
    std::string line, message;
  } cases[] = {
      {"expect " + name + " x 2", "t.kvs:3: " + name + " x is 1, not 2"},
      {"expect " + name + " world 1 2 4", "t.kvs:3: " + name + " stands at 1 2 3, not 1 2 4"},
      {"expect " + name + " x 1 -1", "t.kvs:3: a tolerance is 0 or more, not '-1'"},
      {"expect " + name + " world 1 2 3 -0.5", "t.kvs:3: a tolerance is 0 or more, not '-0.5'"},
      {"expect " + name + " x 1.5 0.5", ""},
      {"expect " + name + " x 1 0", ""},
  };
  for (const Case &c : cases) {
    session = std::make_unique<kalvern::Session>(options());
    EXPECT_EQ(failure("object " + name + " at 1 2 3\nframe 0\n" + c.line), c.message) << c.line.substr(300);
  }
}
