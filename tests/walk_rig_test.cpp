// The rig walk solver: its calls to the host in their order, the mix of the
// walks by the "Walks" slider's weights, and the dip of the body.
#include <cmath>

#include "support/walk_scene.h"

namespace {

// The values in brackets at the end of a logged setter or blend.
std::vector<double> logged_values(const std::string &args) {
  std::vector<double> out;
  size_t open = args.rfind('[');
  if (open == std::string::npos) return out;
  std::stringstream in(args.substr(open + 1));
  for (double v; in >> v;) out.push_back(v);
  return out;
}

class RigSolverTest : public WalkTest {
 protected:
  Rig rig;
  void SetUp() override {
    WalkTest::SetUp();
    rig = make_rig();
  }
  // Every proxy of a walk gets distinct channels 0 to 5: part p, channel c
  // holds base + p / 10 + c / 100.
  void pose_proxies(const kvh::Obj *proxies, double base) {
    for (int p = 0; p < kParts; ++p)
      for (int c = 0; c < 6; ++c) host.set_static(proxies[p], c, base + p / 10.0 + c / 100.0);
  }
  // The 20 blends of one evaluation as (object, selector, values).
  struct Blend {
    std::string object, selector;
    std::vector<double> values;
  };
  std::vector<Blend> blends() const {
    std::vector<Blend> out;
    for (const auto &call : host.calls_named("fxChannelsBlend")) {
      auto a = split(call.args);
      out.push_back({a[0], a[1], logged_values(call.args)});
    }
    return out;
  }
  // What the blends must carry for a pose where part p, channel c is value(p, c).
  template <class F>
  void expect_pose(F value) {
    auto b = blends();
    ASSERT_EQ(b.size(), 20u);
    auto expect = [&](size_t i, int part, const char *selector, std::vector<int> channels) {
      EXPECT_EQ(b[i].object, id(rig.part[part])) << i;
      EXPECT_EQ(b[i].selector, selector) << i;
      ASSERT_EQ(b[i].values.size(), channels.size()) << i;
      for (size_t k = 0; k < channels.size(); ++k)
        EXPECT_NEAR(b[i].values[k], value(part, channels[k]), 1e-12) << i << " " << k;
    };
    expect(0, 0, "35", {0, 1, 2});
    expect(1, 0, "36", {3, 4, 5});
    expect(2, 1, "1", {1});
    expect(3, 1, "36", {3, 4, 5});
    expect(4, 2, "1", {1});
    expect(5, 2, "36", {3, 4, 5});
    for (int part = 3; part < kParts; ++part) expect(3 + part, part, "36", {3, 4, 5});
  }
};

}  // namespace

TEST_F(RigSolverTest, CallsTheHostInItsOrder) {
  evaluate_logged(14);
  // The cycles: 17 whole-motion calls on the first walk's proxies.
  auto cycles = args_of("CycleParam");
  ASSERT_EQ(cycles.size(), 17u);
  for (int p = 0; p < kParts; ++p) {
    EXPECT_EQ(cycles[p][0], id(rig.proxy[p]));
    EXPECT_EQ(cycles[p][1], "39");
  }
  // After the cycles: the feet's distance, 12 weights, then the first walk's 20 reads.
  std::vector<std::vector<std::string>> reads;
  bool after_cycles = false;
  for (const auto &call : host.calls()) {
    if (call.name == "CycleParam") after_cycles = true;
    else if (after_cycles && call.name == "fxChannelsGet") reads.push_back(split(call.args));
  }
  ASSERT_EQ(reads.size(), 2u + 12u + 20u);
  EXPECT_EQ(reads[0][0], id(rig.part[1]));
  EXPECT_EQ(reads[0][1], "43");
  EXPECT_EQ(reads[1][0], id(rig.part[2]));
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(reads[2 + c][0], id(rig.slider));
    EXPECT_EQ(reads[2 + c][1], std::to_string(c));
    EXPECT_EQ(reads[2 + c][2], "14");
  }
  const std::pair<int, const char *> first_walk[] = {{0, "35"}, {0, "36"}, {1, "1"}, {1, "36"},
                                                     {2, "1"},  {2, "36"}};
  for (int i = 0; i < 20; ++i) {
    auto [part, selector] = i < 6 ? first_walk[i] : std::pair<int, const char *>{i - 3, "36"};
    EXPECT_EQ(reads[14 + i][0], id(rig.proxy[part])) << i;
    EXPECT_EQ(reads[14 + i][1], selector) << i;
  }
  // The pose goes out last, in 20 blends.
  ASSERT_EQ(host.calls().back().name, "fxChannelsBlend");
  EXPECT_EQ(host.count_calls("fxChannelsBlend"), 20u);
}

TEST_F(RigSolverTest, OneWalkIsTakenAtItsWeight) {
  pose_proxies(rig.proxy, 0.5);
  for (double weight : {1.0, 0.5}) {
    host.set_static(rig.slider, 0, weight);
    evaluate_logged(14);
    expect_pose([&](int p, int c) { return weight * (0.5 + p / 10.0 + c / 100.0); });
  }
}

TEST_F(RigSolverTest, TwoWalksBlendByTheirWeights) {
  auto further = add_walks(1);
  ASSERT_EQ(record()->Walks, 19);
  pose_proxies(rig.proxy, 0.5);
  pose_proxies(further[0].data(), 2.0);
  host.set_static(rig.slider, 0, 0.25);
  host.set_static(rig.slider, 1, 0.75);
  evaluate_logged(14);
  expect_pose([](int p, int c) { return 0.25 * (0.5 + p / 10.0 + c / 100.0) + 0.75 * (2.0 + p / 10.0 + c / 100.0); });

  // Slots 2 to 18 of the walk list are cycled on channels 0 to 11 each.
  auto cycles = args_of("CycleParam");
  ASSERT_EQ(cycles.size(), 17u + 17u * 12u);
  static const int back[kParts] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 16, 17};
  std::vector<kvh::Obj> slot(19, 0);
  for (int p = 0; p < kParts; ++p) slot[19 - back[p]] = further[0][p];
  EXPECT_EQ(slot[2], further[0][16]); // IKToeRight
  EXPECT_EQ(slot[3], further[0][15]); // IKToeLeft
  for (int j = 2; j < 19; ++j)
    for (int c = 0; c < 12; ++c) {
      const auto &a = cycles[17 + (j - 2) * 12 + c];
      EXPECT_EQ(a[0], id(slot[j]));
      EXPECT_EQ(a[1], std::to_string(c));
    }

  // The further walk's 60 single-channel reads, COG first, ascending channels.
  size_t further_reads = 0;
  for (const auto &a : args_of("fxChannelsGet"))
    for (kvh::Obj o : further[0]) further_reads += a[0] == id(o);
  EXPECT_EQ(further_reads, 60u);
}

TEST_F(RigSolverTest, WalksPastTheWalkListAreNotRead) {
  // A Walks count from another instance must not reach past this one's list.
  add_walks(1);
  record()->Walks = 1000;
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("CycleParam"), 17u + 17u * 12u);
  EXPECT_EQ(host.count_calls("fxChannelsBlend"), 20u);
}

TEST_F(RigSolverTest, LowBodyDipsDeeperForLongStrides) {
  // Frame 12: both feet planted (ReleaseFoot 0.5), COG 1 above the feet at frame 0.
  host.set_static(inst, 2, 0.5);
  struct Case {
    double cog_height, cog_static, expected_factor; // expected = height x factor (NaN: stride ratio x 3)
  } cases[] = {{0.1, 1.0, 1.0}, {-0.1, 1.0, NAN}, {0.0, 1.0, NAN}, {-0.1, 0.0, 1.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cog_height << " " << c.cog_static);
    host.set_static(rig.proxy[0], 1, c.cog_height);
    host.set_static(rig.part[0], 1, c.cog_static);
    evaluate_logged(12);
    double stride = dist(host.world_position(rig.part[1]), host.world_position(rig.part[2]));
    double factor = std::isnan(c.expected_factor) ? stride / c.cog_static * 3.0 : c.expected_factor;
    EXPECT_NEAR(blends()[0].values[1], c.cog_height * factor, 1e-12);
  }
}

TEST_F(RigSolverTest, DipMatchesTheWorkedExample) {
  // Feet 0.5 apart, leg 1.0, LowMulti 3.0: -0.1 becomes -0.15.
  for (size_t i = 1; i < rig.markers.size(); ++i) host.set_static(rig.markers[i], 0, 0);
  host.set_static(rig.markers[0], 0, 0);
  host.set_static(rig.markers[2], 2, 0.5);
  host.set_static(rig.markers[1], 2, 0.0);
  host.set_static(inst, 2, 0.5);
  host.set_static(rig.proxy[0], 1, -0.1);
  evaluate_logged(12);
  EXPECT_NEAR(dist(host.world_position(rig.part[1]), host.world_position(rig.part[2])), 0.5, 1e-12);
  EXPECT_NEAR(blends()[0].values[1], -0.15, 1e-12);
}

TEST_F(WalkTest, RigSolverNeedsFiveMarkerEntries) {
  // Footsteps and three markers: nothing is written.
  Rig rig = make_rig(4);
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("fxChannelsBlend") + host.count_calls("fxChannelsSet"), 0u);
  EXPECT_EQ(host.count_calls("CycleParam"), 0u);
  // A fourth marker makes five entries: the rig walks.
  make("FootStep", rig.footsteps, {0, 0, 1.05});
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("fxChannelsBlend"), 20u);
}
