// Legs that never reach past their length: on long steps, and onto a lower
// tread, the body comes down so that no leg from the hip to its ankle is
// longer than 1.02 times its length in the rig as built, easing down and
// back up without a jump; on short level steps it is left where the walks
// put it.
#include <algorithm>
#include <random>

#include "support/walk_scene.h"

namespace {

struct ReachCase {
  const char *name;
  double step;  // along -Z, the way the rig faces
  double rise;  // height of each marker over the one before
  bool lowers;  // whether the body must come down at all
};

const ReachCase kCases[] = {
    {"ShortLevel", 0.15, 0.0, false},
    {"LongLevel", 0.8, 0.0, true},
    {"DownStairs", 0.3, -0.18, true},
};

class ReachTest : public WalkTest, public ::testing::WithParamInterface<ReachCase> {
 protected:
  Rig rig;
  kvh::Obj hip() const { return rig.part[7]; }
  void SetUp() override {
    WalkTest::SetUp();
    const ReachCase &c = GetParam();
    marker_position = [c](int i) {
      return kvh::Vec3{i % 2 == 0 ? 0.1 : -0.1, c.rise * i, -c.step * i};
    };
    rig = make_rig(21);
    record()->ATFrames = 24;
    host.set_static(inst, 0, 0.5);
    // The body hangs from the Master, the hip from the body, the feet 0.1 to
    // either side: a leg 1.005 long at rest.
    host.set_parent(rig.part[0], rig.master);
    host.set_parent(hip(), rig.part[0]);
    host.set_static(rig.part[1], 0, 0.1);
    host.set_static(rig.part[2], 0, -0.1);
  }
  double rest(int side) const {
    return dist(host.keyed_world_position(hip(), 0), host.keyed_world_position(rig.part[1 + side], 0));
  }
  struct Frame {
    kvh::Vec3 hip, master;
    double reach[2];
  };
  Frame at(double f) {
    EXPECT_EQ(host.evaluate(f), 0);
    Frame out{host.world_position(hip()), host.world_position(rig.master), {}};
    for (int side = 0; side < 2; ++side) out.reach[side] = dist(out.hip, host.world_position(rig.part[1 + side])) / rest(side);
    return out;
  }
};

}  // namespace

TEST_P(ReachTest, TheBodyComesDownSoNoLegOverreaches) {
  const ReachCase &c = GetParam();
  std::vector<Frame> run;
  for (int f = 0; f <= 160; ++f) run.push_back(at(f));

  // The body's height over its Master: 1 where the rig puts it.
  auto height = [&](size_t f) { return run[f].hip[1] - run[f].master[1]; };
  double reach = 0, lowest = 1e300, jolt = 0;
  for (size_t f = 0; f < run.size(); ++f) {
    reach = std::max({reach, run[f].reach[0], run[f].reach[1]});
    lowest = std::min(lowest, height(f));
    if (f >= 2) jolt = std::max(jolt, std::fabs(height(f) - 2 * height(f - 1) + height(f - 2)));
  }
  EXPECT_LE(reach, 1.02);
  if (c.lowers) {
    EXPECT_LT(lowest, 1.0 - 1e-3);
    // Eased down and up again: no frame changes the body's pace by more
    // than 2 cm (judged by the ankles alone, it dropped 6 cm in a frame as
    // a foot lifted and sprang back up in the next).
    EXPECT_LE(jolt, 0.02);
  } else {
    EXPECT_EQ(lowest, 1.0);  // untouched: the rig's own height over its Master
  }

  // Scrubbing gives what playing gave.
  std::vector<int> order(run.size());
  for (size_t f = 0; f < order.size(); ++f) order[f] = static_cast<int>(f);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int f : order) EXPECT_EQ(dist(at(f).hip, run[f].hip), 0.0) << f;
}

INSTANTIATE_TEST_SUITE_P(Walk, ReachTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReachCase> &info) { return std::string(info.param.name); });
