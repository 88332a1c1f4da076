// A walk file walked by the demo's character (examples/captured_walk.kvs:
// the demo's rig, markers and eased speed, the one walk imported through the
// file dialog), with the measures of the command line's summary and how high
// each foot rises in each of its swings.
#ifndef AMBLER_TESTS_DEMO_WALK_H
#define AMBLER_TESTS_DEMO_WALK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script.h"
#include "session.h"
#include "support/plugin_fixture.h"

struct DemoWalk {
  kalvern::Summary summary;
  int swings[2] = {0, 0};                 // stretches with the foot's fade above 0
  double weakest_lift[2] = {1e300, 1e300}; // the lowest of the swings' highest lifts over the ground
  double planted_lift = 0;                 // the highest a planted foot's lowest part stands over the ground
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
  for (const kalvern::FrameRecord &f : session.trace().frames)
    for (int side = 0; f.walk && side < 2; ++side) {
      if (!f.walk->planted[side]) continue;
      double lowest = 1e300;
      for (int part = 0; part < 3; ++part) {
        const std::optional<kalvern::RoleSample> &r = f.walk->role[(side ? kalvern::RoleFootR : kalvern::RoleFootL) + part];
        if (r) lowest = std::min(lowest, r->position[1] - r->ground);
      }
      if (lowest < 1e300) w.planted_lift = std::max(w.planted_lift, lowest);
    }
  for (int side = 0; side < 2; ++side) {
    bool swinging = false;
    double highest = 0;
    for (const kalvern::FrameRecord &f : session.trace().frames) {
      const std::optional<kalvern::RoleSample> *foot = f.walk ? &f.walk->role[side ? kalvern::RoleFootR : kalvern::RoleFootL] : nullptr;
      if (!foot || !*foot) continue;
      // Over the ground under it: a foot leaves the ground at once, so its height where the fade
      // begins is already part of its lift.
      double y = (*foot)->position[1] - (*foot)->ground;
      bool moving = f.walk->fade[side] && *f.walk->fade[side] > 0;
      if (moving && !swinging) highest = 0;
      if (moving) highest = std::max(highest, y);
      if (swinging && !moving) {
        ++w.swings[side];
        w.weakest_lift[side] = std::min(w.weakest_lift[side], highest);
      }
      swinging = moving;
    }
  }
  return w;
}

// The sample walks Stroll and BriskWalk on the demo's character, as the
// measure a converted walk is held to: their foot skate by contact (the
// larger share) and how high a planted foot's lowest part stands (the larger:
// a heel strike stands the foot's point above the ground by the heel's rise).
struct SampleWalksOnDemo {
  double skate = 0, planted_lift = 0;
  std::string error;
};
inline const SampleWalksOnDemo &sample_walks_on_demo() {
  static const SampleWalksOnDemo samples = [] {
    SampleWalksOnDemo s;
    // A folder of this run's own: the tests run side by side in processes of their own.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("ambler_sample_walks_on_demo_" +
                                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (const char *walk : {"Stroll", "BriskWalk"}) {
      DemoWalk w = walk_on_demo_character(source_path(std::string("examples/walks/") + walk + ".txt"), dir / walk);
      if (!w.error.empty()) s.error += w.error;
      s.skate = std::max(s.skate, w.summary.measures.skate_share());
      s.planted_lift = std::max(s.planted_lift, w.planted_lift);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return s;
  }();
  return samples;
}

// The rules a walk on the demo's character keeps, the ones the sample walks
// keep: planted feet that neither slide nor leave the ground (a heel may rise
// over the ball), no foot part more than 5 mm below the ground under it,
// every swing lifting its foot, no foot left lifted while the walk stands,
// and foot skate by contact no worse than the sample walks'.
inline void expect_walks_cleanly(const DemoWalk &w, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(w.error, "");
  const SampleWalksOnDemo &samples = sample_walks_on_demo();
  ASSERT_EQ(samples.error, "");
  const kalvern::WalkMeasures &m = w.summary.measures;
  EXPECT_LE(m.planted_slide.value, 1e-9) << "frame " << m.planted_slide.frame;
  EXPECT_GE(m.over_ground.value, -0.005) << "frame " << m.over_ground.frame;
  EXPECT_EQ(m.lifted_frames, 0u);
  EXPECT_LE(w.planted_lift, samples.planted_lift) << "a planted foot lifts off the ground";
  EXPECT_FALSE(m.not_finite);
  EXPECT_GT(m.contact_frames, 500u);
  EXPECT_LE(m.skate_share(), samples.skate) << "the sample walks skate on " << 100 * samples.skate << " % of contact frames";
  for (int side = 0; side < 2; ++side) {
    EXPECT_GE(w.swings[side], 6) << side;
    EXPECT_GT(w.weakest_lift[side], 0.03) << side;
  }
  std::printf("[ %s ] skate %.1f%% of %zu contact frames (the sample walks %.1f%%), lowest %.4f m, planted lift %.4f m "
              "(the sample walks %.4f m)\n",
              what.c_str(), 100 * m.skate_share(), m.contact_frames, 100 * samples.skate, m.over_ground.value,
              w.planted_lift, samples.planted_lift);
}

#endif
