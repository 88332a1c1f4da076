// The walk measures over recorded frames: small hand-made tracks that show
// each rule, the CSV they are read back from, the same figures from a played
// walk and from its CSV, and the script's `include` and measure forms of
// `expect`.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "measures_csv.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;
using kalvern::Track;
using kalvern::WalkMeasures;
using kalvern::WalkTracks;

namespace {

const double kPi = 3.14159265358979323846;

// A character standing still for `frames` frames, facing -Z: its Master at the origin, its feet at X
// +-0.1 (the left one at +X), its body and hip 0.95 up; every foot part on the ground at height 0, and
// its rest pose the same.
WalkTracks standing(size_t frames) {
  WalkTracks w;
  auto still = [&](kvh::Vec3 at) {
    Track t;
    t.position.assign(frames, at);
    t.rotation.assign(frames, {0, 0, 0});
    t.fade.assign(frames, std::nullopt);
    t.ground.assign(frames, 0.0);
    t.rest = kalvern::RestPose{at, {0, 0, 0}};
    return t;
  };
  for (size_t i = 0; i < frames; ++i) w.frames.push_back(static_cast<double>(i));
  w.speed.assign(frames, 0.5);
  w.master = still({0, 0, 0});
  w.foot[0] = still({0.1, 0, 0});
  w.foot[1] = still({-0.1, 0, 0});
  w.body = still({0, 0.95, 0});
  w.hip = still({0, 0.95, 0});
  return w;
}

// The feet a stride apart along -Z on the Master's line, the left one ahead.
void stride_apart(WalkTracks &w) {
  for (auto &p : w.foot[0].position) p = {0, 0, -0.3};
  for (auto &p : w.foot[1].position) p = {0, 0, 0.3};
}

// The Master and the feet walking along -Z, 5 cm a frame, in frames before `until`.
void walking_until(WalkTracks &w, size_t until) {
  for (size_t i = 0; i < w.frames.size(); ++i) {
    double z = -0.05 * static_cast<double>(std::min(i, until));
    w.master.position[i][2] = w.foot[0].position[i][2] = w.foot[1].position[i][2] = w.body.position[i][2] = z;
  }
}

struct Case {
  const char *what;
  size_t frames;
  std::function<void(WalkTracks &)> make;
  std::function<void(const WalkMeasures &)> check;
};

}  // namespace

TEST(CliMeasures, WhatAnAnimatorSees) {
  const Case cases[] = {
      {"a character standing over its feet", 3, [](WalkTracks &) {},
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.body_frames, 3u);
         EXPECT_EQ(m.body_outside_frames, 0u);
         EXPECT_NEAR(m.body_offset_mean, 0, 1e-12);
         EXPECT_NEAR(m.leg_reach.value, 1.0, 1e-12);
         EXPECT_NEAR(m.heading_step.value, 0, 1e-12);
         EXPECT_EQ(m.crossed_frames, 0u);
         EXPECT_NEAR(m.stance.value, 0.2, 1e-12);
         EXPECT_EQ(m.lifted_frames, 0u);
         EXPECT_NEAR(m.over_ground.value, 0, 1e-12);
       }},
      {"a body behind its feet, then over them, then just ahead of them", 3,
       [](WalkTracks &w) {
         stride_apart(w);
         w.body.position[0][2] = 0.5;   /* 0.2 behind the right foot */
         w.body.position[1][2] = 0.0;   /* at the midpoint */
         w.body.position[2][2] = -0.32; /* 0.02 ahead of the left foot */
       },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.body_outside_frames, 2u);
         EXPECT_NEAR(m.body_outside.value, 0.2, 1e-12);
         EXPECT_EQ(m.body_outside.frame, 0);
         EXPECT_NEAR(m.body_offset.value, -0.5, 1e-12); /* behind: the Master faces -Z */
         EXPECT_NEAR(m.body_offset_mean, (-0.5 + 0.32) / 3, 1e-12);
       }},
      {"the same body with the Master facing +Z is ahead", 3,
       [](WalkTracks &w) {
         stride_apart(w);
         w.body.position[0][2] = 0.5;
         for (auto &r : w.master.rotation) r[0] = kPi;
       },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.body_outside_frames, 1u);
         EXPECT_NEAR(m.body_offset.value, 0.5, 1e-12);
       }},
      {"an overreaching leg", 3, [](WalkTracks &w) { w.foot[0].position[1] = {0.1, 0, -0.6}; },
       [](const WalkMeasures &m) {
         EXPECT_NEAR(m.leg_reach.value, std::sqrt(0.01 + 0.9025 + 0.36) / std::sqrt(0.01 + 0.9025), 1e-12);
         EXPECT_EQ(m.leg_reach.frame, 1);
         EXPECT_NEAR(m.rest_length, std::sqrt(0.01 + 0.9025), 1e-12);
       }},
      {"a toe inside the riser of the next step", 2,
       [](WalkTracks &w) {
         /* Treads at height 0 (where the left foot stands) and 0.18, 0.3 on: the toe, 5 cm up, is
            nearer the second. */
         kalvern::GroundMarkers ground({{0.1, 0, 0}, {-0.1, 0.18, -0.3}});
         Track toe = w.foot[0];
         for (auto &p : toe.position) p = {0, 0.05, -0.25};
         for (size_t i = 0; i < 2; ++i) toe.ground[i] = ground.height_under(toe.position[i]);
         w.parts = {w.foot[0], toe};
       },
       [](const WalkMeasures &m) {
         EXPECT_NEAR(m.over_ground.value, 0.05 - 0.18, 1e-12);
         EXPECT_NEAR(m.lowest.value, 0, 1e-12); /* against height 0 nothing is below */
       }},
      {"a foot sliding on a raised tread is in contact", 3,
       [](WalkTracks &w) {
         Track foot = w.foot[0];
         for (size_t i = 0; i < 3; ++i) foot.position[i] = {0.1, 0.18, -0.01 * static_cast<double>(i)};
         foot.ground.assign(3, 0.18);
         w.parts = {foot};
       },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.contact_frames, 2u);
         EXPECT_EQ(m.sliding_frames, 2u);
       }},
      {"a foot left lifted after the walk stops", 12,
       [](WalkTracks &w) {
         walking_until(w, 2);
         for (size_t i = 2; i < 12; ++i) w.speed[i] = 0.0;
         for (auto &f : w.foot[0].fade) f = 0.4;
       },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.lifted_frames, 4u); /* frames 8 to 11: the stand begins at frame 2 */
         EXPECT_NEAR(m.lifted_fade.value, 0.4, 1e-12);
         EXPECT_EQ(m.lifted_fade.frame, 8);
       }},
      {"a foot left lifted at the end hold, the speed not 0", 12,
       [](WalkTracks &w) {
         walking_until(w, 3); /* still from frame 4 on */
         w.foot[1].fade.assign(12, 0.12);
       },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.lifted_frames, 2u); /* frames 10 and 11 */
         EXPECT_NEAR(m.lifted_fade.value, 0.12, 1e-12);
       }},
      {"a toe left up after the walk stops, the other foot's heel down within the grace", 12,
       [](WalkTracks &w) {
         walking_until(w, 2);
         for (size_t i = 2; i < 12; ++i) w.speed[i] = 0.0;
         Track toe = w.foot[0], heel = w.foot[1];
         for (size_t i = 0; i < 12; ++i) toe.position[i][1] = i < 10 ? 0.05 : 0.04;
         for (size_t i = 0; i < 8; ++i) heel.position[i][1] = 0.03; /* down from frame 8, the first counted */
         w.parts = {toe, heel};
       },
       [](const WalkMeasures &m) {
         EXPECT_NEAR(m.stand_height.value, 0.05, 1e-12);
         EXPECT_EQ(m.stand_height.frame, 8);
         EXPECT_EQ(m.lifted_frames, 0u); /* planted: the fades are 0 */
       }},
      {"a foot that comes down within the grace, and a lifted foot while walking", 12,
       [](WalkTracks &w) {
         walking_until(w, 6);
         for (size_t i = 0; i < 10; ++i) w.foot[0].fade[i] = 0.5;
         for (size_t i = 10; i < 12; ++i) w.foot[0].fade[i] = 0.0;
       },
       [](const WalkMeasures &m) { EXPECT_EQ(m.lifted_frames, 0u); }},
      {"a one-frame heading snap", 4, [](WalkTracks &w) { w.master.rotation[2][0] = w.master.rotation[3][0] = 100 * kPi / 180; },
       [](const WalkMeasures &m) {
         EXPECT_NEAR(m.heading_step.value, 100, 1e-9);
         EXPECT_EQ(m.heading_step.frame, 2);
       }},
      {"a turn through heading 180 degrees", 2,
       [](WalkTracks &w) {
         w.master.rotation[0][0] = 179 * kPi / 180;
         w.master.rotation[1][0] = -179 * kPi / 180;
       },
       [](const WalkMeasures &m) { EXPECT_NEAR(m.heading_step.value, 2, 1e-9); }},
      {"crossed feet", 3, [](WalkTracks &w) { w.foot[0].position[1][0] = -0.15; },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.crossed_frames, 1u);
         EXPECT_NEAR(m.crossed.value, 0.05, 1e-12);
         EXPECT_EQ(m.crossed.frame, 1);
         EXPECT_NEAR(m.stance.value, -0.05, 1e-12);
         EXPECT_NEAR(m.rest_stance, 0.2, 1e-12);
       }},
      {"feet stepping in to half their stance, not crossed", 3, [](WalkTracks &w) { w.foot[0].position[2][0] = 0.0; },
       [](const WalkMeasures &m) {
         EXPECT_EQ(m.crossed_frames, 0u);
         EXPECT_NEAR(m.stance.value / m.rest_stance, 0.5, 1e-12);
         EXPECT_EQ(m.stance.frame, 2);
       }},
      {"feet swapped under a Master facing back are not crossed", 3,
       [](WalkTracks &w) {
         for (auto &r : w.master.rotation) r[0] = kPi;
         for (auto &p : w.foot[0].position) p[0] = -0.1;
         for (auto &p : w.foot[1].position) p[0] = 0.1;
       },
       [](const WalkMeasures &m) { EXPECT_EQ(m.crossed_frames, 0u); }},
      {"a rig built with its left foot at -X is crossed with it at +X", 3,
       [](WalkTracks &w) {
         w.foot[0].rest->position[0] = -0.1;
         w.foot[1].rest->position[0] = 0.1;
       },
       [](const WalkMeasures &m) { EXPECT_EQ(m.crossed_frames, 3u); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WalkTracks w = standing(c.frames);
    w.parts = {w.foot[0], w.foot[1]};
    c.make(w);
    c.check(kalvern::measure_walk(w));
  }
}

// Heading 0 faces -Z and turns right-handed about +Y: heading -pi/2 faces +X.
TEST(CliMeasures, HeadingAgainstTravel) {
  struct Case {
    double heading, dx, dz, degrees;
  } cases[] = {{0, 0, -1, 0}, {-kPi / 2, 1, 0, 0}, {kPi / 2, -1, 0, 0}, {0, 0, 1, 180},
               {2 * kPi, 0, -1, 0}, {0, 1, -1, 45}, {kPi / 2, 1, 0, 180}};
  for (const Case &c : cases) EXPECT_NEAR(kalvern::heading_against_travel(c.heading, c.dx, c.dz), c.degrees, 1e-9);
}

// The ground under a point is the height of the nearest marker along the ground, whatever the heights;
// of two as near, the first in walking order; 0 without markers.
TEST(CliMeasures, GroundUnderAPoint) {
  kalvern::GroundMarkers none;
  EXPECT_EQ(none.height_under({1, 2, 3}), 0.0);
  kalvern::GroundMarkers stairs({{0, 0, 0}, {0, 0.18, -0.3}, {0, 0.36, -0.6}, {5, 9, 5}, {-5, 7, 5}, {0.5, 4, 0}, {-0.5, 3, 0}});
  struct Case {
    kvh::Vec3 at;
    double ground;
  } cases[] = {{{0, -1, 0.1}, 0},      {{0, 5, -0.14}, 0},     {{0, 0, -0.16}, 0.18}, {{0.05, 0, -0.5}, 0.36},
               {{0, 0, -9}, 0.36},     {{4, 0, 4}, 9},         {{-4.9, 0, 4.9}, 7},  {{0, 0, 6}, 9},
               {{0.25, 0, 0}, 0},      {{-0.25, 0, 0}, 0}};
  for (const Case &c : cases) EXPECT_EQ(stairs.height_under(c.at), c.ground) << c.at[0] << " " << c.at[2];
}

// Four frames: the left foot slides 1 cm in contact (once planted, once with a fade), the right foot
// swings (fade 1) above the contact height, the Master jumps at frame 3 and walks backward.  A CSV of
// the first nine columns, the Master and feet named.
TEST(CliMeasures, FromAnOlderCsv) {
  const std::string csv =
      "frame,object,x,y,z,heading,pitch,bank,fade\n"
      "0,M,0,1,0,0,0,0,\n0,L,0.1,0,0,0,0,0,0\n0,R,-0.1,0.2,0,0,0,0,\n"
      "1,M,0,1,-0.01,0,0,0,\n1,L,0.1,0.01,-0.01,0,0,0,0\n1,R,-0.1,0.2,-0.5,0,0,0,1\n"
      "2,M,0,1,-0.02,0,0,0,\n2,L,0.1,0.01,-0.02,0,0,0,0.5\n2,R,-0.1,0.2,-0.9,0,0,0,1\n"
      "3,M,0,1,2,0,0,0,\n3,L,0.1,-0.003,-0.02,0,0,0,0\n3,R,-0.1,0.2,-0.9,0,0,0,\n";
  kalvern::WalkTracks t;
  std::string error;
  ASSERT_TRUE(kalvern::tracks_from_csv(csv, {"M", "L", "R", "", "", {"L"}}, &t, &error)) << error;
  ASSERT_EQ(t.parts.size(), 2u) << "a foot named again as a part counts once";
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
  EXPECT_GT(m.off_feet.value, 2.0);        /* ahead of both feet */
  EXPECT_EQ(m.off_feet.frame, 3);
  EXPECT_EQ(m.body_frames, 0u) << "no body named";
  EXPECT_FALSE(m.leg_reach.found) << "no hip named";
  EXPECT_FALSE(m.not_finite);

  std::string bad = csv;
  bad.replace(bad.find("3,M,0,1,2"), 9, "3,M,0,1,nan");
  ASSERT_TRUE(kalvern::tracks_from_csv(bad, {"M", "L", "R", "", "", {}}, &t, &error)) << error;
  EXPECT_EQ(kalvern::measure_walk(t).not_finite.value_or(-1), 3);

  struct Failure {
    std::string text;
    kalvern::CsvWalkNames names;
    const char *says;
  } failures[] = {
      {csv, {"M", "L", "Nobody", "", "", {}}, "frame 0 has no row of Nobody"},
      {csv, {"M", "L", "R", "", "", {"Toe"}}, "frame 0 has no row of Toe"},
      {csv, {"", "L", "R", "", "", {}}, "the CSV names no roles: give the Master (--master)"},
      {csv, {"Nobody", "L", "R", "", "", {}}, "the CSV has no rows of Nobody"},
      {"a,b\n", {"M", "L", "R", "", "", {}}, "not a CSV of played frames"},
      {csv + "4,M,0,1\n", {"M", "L", "R", "", "", {}}, "line 14: 4 fields, not 9"},
      {csv + "4,M,0,1,x,0,0,0,\n", {"M", "L", "R", "", "", {}}, "line 14: 'x' is not a number"},
  };
  for (const Failure &f : failures) {
    EXPECT_FALSE(kalvern::tracks_from_csv(f.text, f.names, &t, &error)) << f.says;
    EXPECT_NE(error.find(f.says), std::string::npos) << error;
  }
}

// A CSV with roles: the walk's objects come from its role column, the Master's row carries the speed,
// every row its ground and rest pose; a frame without a Master is no frame of the walk.
TEST(CliMeasures, FromACsvWithRoles) {
  const std::string head = std::string(kalvern::kCsvHeader) + "\n";
  auto row = [](const char *frame, const char *object, const char *xyz, const char *fade, const char *ground,
                const char *rest, const char *role, const char *speed) {
    return std::string(frame) + "," + object + "," + xyz + ",0,0,0," + fade + "," + ground + "," + rest + ",0,0,0," +
           role + "," + speed + "\n";
  };
  std::string csv = head + row("0", "Other", "5,5,5", "", "0", "5,5,5", "", "");
  for (const char *f : {"1", "2"}) {
    csv += row(f, "M", "0,0,0", "", "0", "0,0,0", "Master", f[0] == '1' ? "0.5" : "0");
    csv += row(f, "Root", "0,0.9,0.3", "", "0", "0,0.95,0", "Body", "");
    csv += row(f, "Hip", "0,0.9,0.3", "", "0", "0,0.95,0", "Hip", "");
    csv += row(f, "FL", "0.1,0.1,0", "0.5", "0.18", "0.1,0,0", "FootL", "");
    csv += row(f, "FR", "-0.1,0,0", "", "0", "-0.1,0,0", "FootR", "");
    csv += row(f, "Toe", "0.1,0.2,-0.2", "", "0.18", "0.1,0,-0.2", "BallL ToeL", "");
  }
  kalvern::WalkTracks t;
  std::string error;
  ASSERT_TRUE(kalvern::tracks_from_csv(csv, {}, &t, &error)) << error;
  ASSERT_EQ(t.frames, (std::vector<double>{1, 2}));
  EXPECT_EQ(t.parts.size(), 3u) << "FootL, FootR and one toe for two roles";
  ASSERT_EQ(t.speed.size(), 2u);
  EXPECT_EQ(t.speed[0].value_or(-1), 0.5);
  EXPECT_EQ(t.speed[1].value_or(-1), 0.0);
  EXPECT_NEAR(t.body.position[0][2], 0.3, 1e-12);
  ASSERT_TRUE(t.hip.rest);
  EXPECT_NEAR(t.hip.rest->position[1], 0.95, 1e-12);
  EXPECT_EQ(t.parts[0].ground[0], 0.18);
  kalvern::WalkMeasures m = kalvern::measure_walk(t);
  EXPECT_NEAR(m.over_ground.value, -0.08, 1e-12);
  EXPECT_NEAR(m.body_offset_mean, -0.3, 1e-12);
  EXPECT_TRUE(m.leg_reach.found);

  /* A name given on the command line takes the role from the column. */
  ASSERT_TRUE(kalvern::tracks_from_csv(csv, {"", "", "", "Hip", "", {}}, &t, &error)) << error;
  EXPECT_NEAR(t.body.position[0][1], 0.9, 1e-12);
  std::string twice = csv + row("2", "Extra", "0,0,0", "", "0", "0,0,0", "Master", "");
  EXPECT_FALSE(kalvern::tracks_from_csv(twice, {}, &t, &error));
  EXPECT_NE(error.find("a second Master in frame 2 (Extra)"), std::string::npos) << error;
}

// A played walk measured by the summary and from its CSV: the same figures at the same frames.  The
// body's place against its feet and the legs' rest come through the CSV's columns.
class CliMeasuresWalk : public CliSession {};

TEST_F(CliMeasuresWalk, SummaryAndCsvAgree) {
  fs::path scenes = fs::path(AMBLER_SOURCE_DIR) / "examples" / "scenes";
  kalvern::run_script(*session,
                      "include rig.kvs\nlet steps 8\ninclude generate.kvs\ninclude walks.kvs\n"
                      "key Ambler 0 Speed 0.6 linear\nkey Ambler 30 Speed 0 linear\nplay 0 60\nexport csv walk.csv\n"
                      "export summary walk.json\n",
                      "t.kvs", {}, scenes);
  kalvern::Summary summary = session->summary();
  ASSERT_TRUE(summary.has_walk);
  EXPECT_GT(summary.measures.body_frames, 0u);
  EXPECT_TRUE(summary.measures.leg_reach.found);
  std::ifstream in(dir / "walk.csv");
  std::string csv((std::istreambuf_iterator<char>(in)), {});
  kalvern::WalkTracks t;
  std::string error;
  ASSERT_TRUE(kalvern::tracks_from_csv(csv, {}, &t, &error)) << error;
  EXPECT_EQ(t.frames.size(), 61u);
  EXPECT_EQ(kalvern::measures_json(kalvern::measure_walk(t, summary.settings), summary.settings, 1),
            kalvern::measures_json(summary.measures, summary.settings, 1));
  std::ifstream json(dir / "walk.json");
  std::string text((std::istreambuf_iterator<char>(json)), {});
  EXPECT_NE(text.find("\"frames_played\": 61"), std::string::npos) << text;
  EXPECT_NE(text.find("\"leg_reach\""), std::string::npos) << text;
}

// The measure forms of `expect` on a played walk: each fails with what it found, takes its own words,
// and judges the named body.
TEST_F(CliMeasuresWalk, ExpectForms) {
  fs::path scenes = fs::path(AMBLER_SOURCE_DIR) / "examples" / "scenes";
  kalvern::run_script(*session,
                      "include rig.kvs\nlet steps 8\ninclude generate.kvs\ninclude walks.kvs\n"
                      "key Ambler 0 Speed 0.5\nplay 0 40\n",
                      "t.kvs", {}, scenes);
  const kalvern::WalkMeasures m = session->summary().measures;
  auto failure = [&](const std::string &line) -> std::string {
    try {
      kalvern::run_script(*session, line, "t.kvs", {}, scenes);
    } catch (const kalvern::UserError &e) {
      return e.what();
    }
    return "";
  };
  struct Form {
    std::string line, says;
  } forms[] = {
      {"expect leg-reach below 0.5", "a leg reaches "},
      {"expect leg-reach below 2", ""},
      {"expect body-offset below 0.01", "its feet's midpoint at frame "},
      {"expect body-offset below 1 0.001", "from its feet's midpoint on average"},
      {"expect body-offset below 1 1", ""},
      {"expect body-outside below 1000", ""},
      {"expect heading-step below 0", "the Master's heading turns "},
      {"expect ground above 1", "above the ground under it at frame "},
      {"expect lowest above 1", "a foot part reaches down to "},
      {"expect crossed below 0", ""},
      {"expect stance above 2", "times their 0.2 at rest, below 2"},
      {"expect lifted below 0", ""},
      {"expect lifted below 0 -1", "the grace is a whole number of frames"},
      {"expect lifted over 0", "usage: expect lifted below FRAMES [GRACE]"},
      {"expect stand-height below 1", ""},
      {"expect stand-height over 1", "usage: expect stand-height below METRES [GRACE]"},
      {"expect body-outside below 1 2", "usage: expect body-outside below FRAMES"},
      {"expect leg-reach below 0.5 frames 50 60", ""},
  };
  for (const Form &f : forms) {
    std::string got = failure(f.line);
    if (f.says.empty()) EXPECT_EQ(got, "") << f.line;
    else EXPECT_NE(got.find(f.says), std::string::npos) << f.line << ": " << got;
  }
  EXPECT_GT(m.leg_reach.value, 0.5);
  EXPECT_NE(failure("body Nobody").find("no object named 'Nobody'"), std::string::npos);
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
  EXPECT_EQ(failure(ball + "expect crossed below 0"),
            "t.kvs:5: no walk was recorded: play frames of an instance with a rig first");
  EXPECT_EQ(failure(ball + "expect skate over 1"), "t.kvs:5: usage: expect skate below SHARE [METRES]");
  EXPECT_EQ(failure("include sub/bad.kvs"), "t.kvs:1: bad.kvs:2: no object named 'Nobody'");
  EXPECT_NE(failure("include loop.kvs").find("deeper than 16 files"), std::string::npos);
  EXPECT_EQ(failure("contact -1"), "t.kvs:1: the contact height must not be below 0");
  fs::remove_all(dir);
}
