// The walk measures over recorded frames, from a small CSV, and the script's
// `include` and measure forms of `expect` on a scene without a rig.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "measures.h"
#include "script.h"
#include "session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

// Heading 0 faces -Z and turns right-handed about +Y: heading -pi/2 faces +X.
TEST(CliMeasures, HeadingAgainstTravel) {
  const double pi = 3.14159265358979323846;
  struct Case {
    double heading, dx, dz, degrees;
  } cases[] = {{0, 0, -1, 0}, {-pi / 2, 1, 0, 0}, {pi / 2, -1, 0, 0}, {0, 0, 1, 180},
               {2 * pi, 0, -1, 0}, {0, 1, -1, 45}, {pi / 2, 1, 0, 180}};
  for (const Case &c : cases) EXPECT_NEAR(kalvern::heading_against_travel(c.heading, c.dx, c.dz), c.degrees, 1e-9);
}

// Four frames: the left foot slides 1 cm in contact (once planted, once with a fade), the right foot
// swings (fade 1) above the contact height, the Master jumps at frame 3 and walks backward.
TEST(CliMeasures, FromCsv) {
  const std::string csv =
      "frame,object,x,y,z,heading,pitch,bank,fade\n"
      "0,M,0,1,0,0,0,0,\n0,L,0.1,0,0,0,0,0,0\n0,R,-0.1,0.2,0,0,0,0,\n"
      "1,M,0,1,-0.01,0,0,0,\n1,L,0.1,0.01,-0.01,0,0,0,0\n1,R,-0.1,0.2,-0.5,0,0,0,1\n"
      "2,M,0,1,-0.02,0,0,0,\n2,L,0.1,0.01,-0.02,0,0,0,0.5\n2,R,-0.1,0.2,-0.9,0,0,0,1\n"
      "3,M,0,1,2,0,0,0,\n3,L,0.1,-0.003,-0.02,0,0,0,0\n3,R,-0.1,0.2,-0.9,0,0,0,\n";
  kalvern::WalkTracks t;
  std::string error;
  ASSERT_TRUE(kalvern::tracks_from_csv(csv, "M", "L", "R", {"L", "R"}, &t, &error)) << error;
  kalvern::WalkMeasures m = kalvern::measure_walk(t);
  EXPECT_EQ(m.contact_frames, 3u);
  EXPECT_EQ(m.sliding_frames, 2u);
  EXPECT_NEAR(m.skate.value, 0.01, 1e-12);
  EXPECT_NEAR(m.planted_slide.value, 0.01, 1e-12);
  EXPECT_EQ(m.planted_slide.frame, 1);
  EXPECT_NEAR(m.master_jump.value, 2.02, 1e-12);
  EXPECT_EQ(m.master_jump.frame, 3);
  EXPECT_NEAR(m.foot_jump[1].value, 0.5, 1e-12);
  EXPECT_NEAR(m.lowest.value, -0.003, 1e-12);
  EXPECT_NEAR(m.heading.value, 180, 1e-9); /* facing -Z while moving to +Z */
  EXPECT_GT(m.off_feet.value, 2.0); /* ahead of both feet */
  EXPECT_EQ(m.off_feet.frame, 3);
  EXPECT_FALSE(m.not_finite);

  std::string bad = csv;
  bad.replace(bad.find("3,M,0,1,2"), 9, "3,M,0,1,nan");
  ASSERT_TRUE(kalvern::tracks_from_csv(bad, "M", "L", "R", {}, &t, &error)) << error;
  EXPECT_EQ(kalvern::measure_walk(t).not_finite.value_or(-1), 3);

  EXPECT_FALSE(kalvern::tracks_from_csv(csv, "M", "L", "Nobody", {}, &t, &error));
  EXPECT_NE(error.find("Nobody"), std::string::npos) << error;
  EXPECT_FALSE(kalvern::tracks_from_csv("a,b\n", "M", "L", "R", {}, &t, &error));
}

// An included file runs with the scene and variables of the script; its failures name both files, and
// a file that includes itself stops.  The measure forms judge recorded objects.
TEST(CliMeasures, IncludeAndExpectForms) {
  fs::path dir = fs::temp_directory_path() / "kalvern_measures_include";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  { std::ofstream(dir / "sub" / "ball.kvs") << "object Ball\nkey Ball 0 x 0 linear\nkey Ball 10 x $far linear\n"; }
  { std::ofstream(dir / "sub" / "bad.kvs") << "echo fine\nset Nobody x 1\n"; }
  { std::ofstream(dir / "loop.kvs") << "include loop.kvs\n"; }
  std::ostringstream out;
  kalvern::SessionOptions o;
  o.base = dir;
  o.plugin = plugin_path();
  o.out = &out;
  o.fresh_copy = true;
  auto failure = [&](const std::string &text) -> std::string {
    kalvern::Session session(o);
    try {
      kalvern::run_script(session, text, "t.kvs", {}, dir);
    } catch (const kalvern::UserError &e) {
      return e.what();
    }
    return "";
  };
  const std::string ball = "let far 5\ninclude sub/ball.kvs\ntrack Ball\nplay 0 20\n";
  EXPECT_EQ(failure(ball + "expect jump Ball below 0.5\nexpect jump B* below 0.5\nexpect finite\nexpect scrub"), "");
  EXPECT_EQ(failure(ball + "expect jump Ball below 0.4"), "t.kvs:5: Ball moves 0.5 in one frame at frame 1, above 0.4");
  EXPECT_EQ(failure(ball + "expect jump Ball below 0.4 frames 11 20\nexpect heading below 1 frames 30 40"), "")
      << "a range without the jump; a range without frames";
  EXPECT_EQ(failure(ball + "expect jump Nobody below 1"), "t.kvs:5: no recorded object matches 'Nobody'");
  EXPECT_EQ(failure(ball + "expect heading below 1"),
            "t.kvs:5: no walk was recorded: play frames of an instance with a rig first");
  EXPECT_EQ(failure(ball + "expect skate over 1"), "t.kvs:5: usage: expect skate below SHARE [METRES]");
  EXPECT_EQ(failure("include sub/bad.kvs"), "t.kvs:1: bad.kvs:2: no object named 'Nobody'");
  EXPECT_NE(failure("include loop.kvs").find("deeper than 16 files"), std::string::npos);
  EXPECT_EQ(failure("contact -1"), "t.kvs:1: the contact height must not be below 0");
  fs::remove_all(dir);
}
