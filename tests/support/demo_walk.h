// A walk file walked by the demo's character (examples/captured_walk.kvs:
// the demo's rig, markers and eased speed, the one walk imported through the
// file dialog), with the measures of the command line's summary and how high
// each foot rises in each of its swings.
#ifndef AMBLER_TESTS_DEMO_WALK_H
#define AMBLER_TESTS_DEMO_WALK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script.h"
#include "session.h"
#include "support/plugin_fixture.h"

// Foot skate by contact a converted walk may have on the demo's character: the most the sample
// walks *Stroll* and *BriskWalk* had there (32.4 % of contact frames) before their feet rolled
// over the ground timed to the stride clock's fades; since then they have under 2 %, which a
// captured walk's feet, moved as recorded, do not come near.
constexpr double kConvertedWalkSkate = 0.33;

struct DemoWalk {
  kalvern::Summary summary;
  int swings[2] = {0, 0};                 // stretches with the foot's fade above 0
  double weakest_lift[2] = {1e300, 1e300}; // the lowest of the swings' highest lifts above the start
  std::string error;                       // the script's failure, if any
};

// A path of the source tree as the plug-in under test opens it (Wine reaches / through Z:).
inline std::string source_path(const std::string &relative) {
#if defined(_WIN32)
  return "Z:" AMBLER_SOURCE_DIR "/" + relative;
#else
  return AMBLER_SOURCE_DIR "/" + relative;
#endif
}

inline DemoWalk walk_on_demo_character(const std::string &walk_file, const std::filesystem::path &out_dir) {
  DemoWalk w;
  std::filesystem::create_directories(out_dir);
  std::ostringstream said;
  kalvern::SessionOptions o;
  o.base = out_dir;
  o.plugin = plugin_path();
  o.out = &said;
  o.fresh_copy = true;
  o.pictures = false;
  kalvern::Session session(o);
  std::string script, error;
  {
    std::ifstream in(std::filesystem::path(AMBLER_SOURCE_DIR) / "examples" / "captured_walk.kvs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    script = text.str();
  }
  try {
    kalvern::run_script(session, script, "captured_walk.kvs", {{"walk", walk_file}}, out_dir);
  } catch (const std::exception &e) {
    w.error = e.what();
    return w;
  }
  w.summary = session.summary();
  for (int side = 0; side < 2; ++side) {
    bool swinging = false;
    double start = 0, highest = 0;
    for (const kalvern::FrameRecord &f : session.trace().frames) {
      if (!f.walk) continue;
      double y = f.walk->foot[side][1];
      bool moving = f.walk->fade[side] && *f.walk->fade[side] > 0;
      if (moving && !swinging) start = y, highest = 0;
      if (moving) highest = std::max(highest, y - start);
      if (swinging && !moving) {
        ++w.swings[side];
        w.weakest_lift[side] = std::min(w.weakest_lift[side], highest);
      }
      swinging = moving;
    }
  }
  return w;
}

// The rules a walk on the demo's character keeps: planted feet that neither
// slide nor lift, no foot part more than 5 mm below the ground under it,
// every swing lifting its foot, no foot left lifted while the walk stands.
inline void expect_walks_cleanly(const DemoWalk &w, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(w.error, "");
  const kalvern::WalkMeasures &m = w.summary.measures;
  EXPECT_LE(m.planted_slide.value, 1e-9) << "frame " << m.planted_slide.frame;
  EXPECT_GE(m.over_ground.value, -0.005) << "frame " << m.over_ground.frame;
  EXPECT_EQ(m.lifted_frames, 0u);
  EXPECT_LE(w.summary.largest_rise, 1e-9) << "a planted foot lifts";
  EXPECT_FALSE(m.not_finite);
  for (int side = 0; side < 2; ++side) {
    EXPECT_GE(w.swings[side], 6) << side;
    EXPECT_GT(w.weakest_lift[side], 0.03) << side;
  }
}

#endif
