// Per-frame processing: what runs in which order, the one-time any-object
// setup, the member list rebuilt once per library load, and the any-object
// solver's direct and proxy modes.
#include "support/walk_scene.h"

namespace {

class AnyObjectTest : public WalkTest {
 protected:
  kvh::Obj master = 0, foot_l = 0, foot_r = 0, alpha = 0, beta = 0, gamma = 0;
  std::vector<kvh::Obj> markers;

  // Master, two feet and three group members over 11 marker entries; a saved
  // scene tells the module the group "Walkers" has AnyObjCount 5.
  void make_walkers(int32_t count = 5) {
    markers = make_markers(11);
    master = make("Master");
    foot_l = make("StartFoot", 0, {0.1, 0.2, 0.3});
    foot_r = make("ScndFoot", 0, {-0.1, 0.2, 0.3});
    alpha = make("Alpha");
    beta = make("Beta");
    gamma = make("Gamma");
    for (kvh::Obj o : {alpha, beta, gamma}) host.set_key(o, 24, 0, 1.0);
    int32_t group = host.create_group("Walkers");
    for (kvh::Obj o : {alpha, beta, gamma}) host.add_member(group, o);
    EffectData *r = record();
    r->Master = master;
    r->FootL = foot_l;
    r->FootR = foot_r;
    r->Footsteps = markers[0];
    ASSERT_EQ(load({int_entry("AnyObjCount", count), text_entry("GroupName", "Walkers")}), 0);
  }
  std::vector<std::vector<std::string>> cycles_on_channels() const {
    std::vector<std::vector<std::string>> out;
    for (const auto &a : args_of("CycleParam"))
      if (a[1] != "39") out.push_back(a);
    return out;
  }
};

}  // namespace

TEST_F(WalkTest, OtherSubcodesAndMissingRecordsDoNothing) {
  make_rig();
  host.set_call_log(true);
  for (uint64_t subcode : {1u, 4u, 2048u}) {
    host.clear_calls();
    EXPECT_EQ(host.send(KV_MSG_EVALUATE, subcode, inst), 0);
    EXPECT_TRUE(host.calls().empty()) << subcode;
  }
  kvh::Obj bare = make("NoRecord");
  EXPECT_EQ(host.send(KV_MSG_EVALUATE, KV_SUB_EVALUATE, bare), 1);
}

TEST_F(WalkTest, CompleteRigIsSolvedOnceWithoutAnyObjectMode) {
  make_rig();
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("CycleParam"), 17u);
  EXPECT_EQ(host.count_calls("fxFrameGet"), 1u); // one clock
  EXPECT_EQ(host.count_calls("fxToolCreate"), 0u);

  record()->COGProxy = 0; // every object set, no walk imported: not a complete rig
  evaluate_logged(14);
  EXPECT_TRUE(host.calls_named("fxChannelsBlend").empty());
  EXPECT_EQ(host.count_calls("fxFrameGet"), 0u);
}

TEST_F(AnyObjectTest, FirstEvaluationHangsTheFeetOnParentsAndMakesTheSlider) {
  make_walkers();
  evaluate_logged(0);
  kvh::Obj left = host.find("FootLeftParent"), right = host.find("FootRightParent");
  kvh::Obj slider = host.find("AmblerAnyObjectSlider");
  ASSERT_NE(left, 0);
  ASSERT_NE(right, 0);
  ASSERT_NE(slider, 0);
  for (kvh::Obj o : {left, right, slider}) EXPECT_EQ(host.parent(o), master);
  EXPECT_EQ(host.parent(foot_l), left);
  EXPECT_EQ(host.parent(foot_r), right);
  EXPECT_EQ(host.draw_mode(left), "NONE");
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(host.static_value(foot_l, c), 0.0);
    EXPECT_EQ(host.static_value(foot_r, c), 0.0);
  }
  EXPECT_EQ(host.static_value(left, 1), 0.2);
  EXPECT_EQ(host.static_value(right, 0), -0.1);
  EXPECT_EQ(record()->FootL, left);
  EXPECT_EQ(record()->FootR, right);
  const char *names[] = {"StartFoot", "ReleaseFoot", "Walk"};
  const double values[] = {0.5, 0.5, 1.0};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(host.channel_name(slider, c), names[c]);
    EXPECT_EQ(host.static_value(slider, c), values[c]);
  }
  // The feet now walk on their parents.
  auto moves = args_of("MoveTo");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0][0], id(left));

  evaluate_logged(1);
  EXPECT_EQ(host.count_calls("fxToolCreate"), 0u);
}

TEST_F(AnyObjectTest, FirstEvaluationSetupCallsTheHostInItsOrder) {
  make_walkers();
  evaluate_logged(0);
  kvh::Obj left = host.find("FootLeftParent"), right = host.find("FootRightParent");
  kvh::Obj slider = host.find("AmblerAnyObjectSlider");
  // Everything before the member list is looked up, less the frame queries.
  std::vector<std::string> seen;
  for (const kvh::CallRecord &call : host.calls()) {
    if (call.name == "fxGroupFind") break;
    if (call.name == "fxFrameCalcGet" || call.name == "fxObjectGetTypeData") continue;
    std::string args = call.args.substr(0, call.args.find(" [")); // values checked elsewhere
    seen.push_back(call.name + "(" + args + ")");
  }
  const std::string setup = "2147483648";
  auto side = [&](kvh::Obj foot, kvh::Obj parent) {
    std::string f = id(foot), p = id(parent);
    return std::vector<std::string>{
        "fxChannelsGet(" + f + ", 35, 0, ptr, " + setup + ")",
        "fxChannelsGet(" + f + ", 36, 0, ptr, " + setup + ")",
        "fxChannelsSet(" + p + ", 35, ptr, " + setup + ")",
        "fxChannelsSet(" + p + ", 36, ptr, " + setup + ")",
        "fxKeyChannelsSet(" + p + ", 0, 35, ptr, 0)",
        "fxKeyChannelsSet(" + p + ", 0, 36, ptr, 0)",
        "fxChannelsSet(" + f + ", 35, ptr, " + setup + ")",
        "fxChannelsSet(" + f + ", 36, ptr, " + setup + ")",
        "fxObjectSetParent(" + p + ", " + id(master) + ", 0)",
        "fxObjectSetParent(" + f + ", " + p + ", 0)"};
  };
  std::vector<std::string> expected = {
      R"(fxToolCreate("Null", "FootLeftParent", 0, 0))",
      R"(fxToolCreate("Null", "FootRightParent", 0, 0))",
      "fxObjectDrawModeSet(" + id(left) + R"(, "NONE", 0))",
      "fxObjectDrawModeSet(" + id(right) + R"(, "NONE", 0))"};
  for (auto &line : side(foot_l, left)) expected.push_back(line);
  for (auto &line : side(foot_r, right)) expected.push_back(line);
  for (const std::string &line :
       {std::string(R"(fxToolCreate("Slider", "AmblerAnyObjectSlider", 0, 0))"),
        "fxObjectSetParent(" + id(slider) + ", " + id(master) + ", 0)",
        "fxChannelSetup(" + id(slider) + R"(, "StartFoot", 0, 0, 0.5, 0, 1, 0))",
        "fxChannelSetup(" + id(slider) + R"(, "ReleaseFoot", 1, 0, 0.5, 0, 1, 0))",
        "fxChannelSetup(" + id(slider) + R"(, "Walk", 2, 0, 1, 0, 1, 0))"})
    expected.push_back(line);
  EXPECT_EQ(seen, expected);
}

TEST_F(AnyObjectTest, DirectModeCyclesEverySlotOfTheRebuiltList) {
  make_walkers();
  evaluate_logged(14);
  // Rebuilt once from the group: Alpha, Alpha, Beta, Gamma, then the empty handle.
  auto cycles = cycles_on_channels();
  ASSERT_EQ(cycles.size(), 60u);
  const kvh::Obj slots[] = {alpha, alpha, beta, gamma, 0};
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(cycles[i][0], id(slots[i / 12])) << i;
    EXPECT_EQ(cycles[i][1], std::to_string(i % 12)) << i;
  }
  for (const auto &a : args_of("KeyFader")) EXPECT_NE(a[0], id(alpha));
  EXPECT_EQ(host.count_calls("fxChannelsBlend"), 0u);
  EXPECT_EQ(host.count_calls("fxGroupFind"), 1u);
  evaluate_logged(15);
  EXPECT_EQ(host.count_calls("fxGroupFind"), 0u); // not again while the library is loaded
}

TEST_F(AnyObjectTest, CountsPastTheMemberListReachNoObject) {
  make_walkers(5);
  evaluate_logged(14);
  ASSERT_EQ(load({int_entry("AnyObjCount", 100000)}), 0); // the list keeps its 5 slots
  evaluate_logged(14);
  EXPECT_EQ(cycles_on_channels().size(), 60u);
}

TEST_F(AnyObjectTest, ProxyModeReplaysTheRecordedProxiesFadedByWalk) {
  make_walkers();
  ASSERT_EQ(host.evaluate(0), 0); // setup and member list
  ASSERT_EQ(host.build_panel(inst), 0);
  host.show(inst);
  ASSERT_GE(host.press("AmblerAnyObject", "Record Walk"), 0);
  std::vector<kvh::Obj> proxies;
  for (kvh::Obj m : {alpha, beta, gamma}) {
    auto kids = host.children(m);
    ASSERT_EQ(kids.size(), 1u);
    proxies.push_back(kids[0]);
    host.set_static(kids[0], 4, 0.25); // a recognisable pitch to replay
  }
  kvh::Obj slider = host.find("AmblerAnyObjectSlider");
  for (auto [walk, weight] : {std::pair{1.0, 0.0}, {0.25, 0.75}}) {
    host.set_static(slider, 2, walk);
    evaluate_logged(14);
    auto cycles = cycles_on_channels();
    ASSERT_EQ(cycles.size(), 36u);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(cycles[i][0], id(proxies[i / 12]));
    std::vector<std::vector<std::string>> fades;
    for (const auto &a : args_of("KeyFader"))
      if (a[0] != id(record()->FootL) && a[0] != id(record()->FootR)) fades.push_back(a);
    ASSERT_EQ(fades.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fades[i][0], id(proxies[i]));
      EXPECT_EQ(std::stod(fades[i][4]), weight);
    }
    auto blends = args_of("fxChannelsBlend");
    ASSERT_EQ(blends.size(), 18u);
    const kvh::Obj members[] = {alpha, beta, gamma};
    for (int i = 0; i < 18; ++i) {
      EXPECT_EQ(blends[i][0], id(members[i / 6]));
      EXPECT_EQ(blends[i][1], std::to_string(i % 6));
    }
  }
}

TEST_F(AnyObjectTest, ProxyReplayFollowsTheMemberListAsItNowIs) {
  // Proxies recorded for a group of three; the group then becomes one member
  // (slots Delta, Delta, empty) and a scene brings AnyObjCount 6 back.
  make_walkers();
  ASSERT_EQ(host.evaluate(0), 0);
  ASSERT_EQ(host.build_panel(inst), 0);
  host.show(inst);
  ASSERT_GE(host.press("AmblerAnyObject", "Record Walk"), 0);
  std::vector<kvh::Obj> proxies;
  for (kvh::Obj m : {alpha, beta, gamma}) {
    auto kids = host.children(m);
    ASSERT_EQ(kids.size(), 1u);
    proxies.push_back(kids[0]);
  }
  kvh::Obj delta = make("Delta");
  host.add_member(host.create_group("Solo"), delta);
  host.set_control_text(host.find_control("AmblerAnyObject", "Group"), "Solo");
  ASSERT_EQ(load({int_entry("AnyObjCount", 6)}), 0);
  evaluate_logged(14);
  // Recorded slots 1 to 4: slot 1 drives Delta, slot 2 holds no member and
  // still replays, slot 3 lies past the member list, slot 4 has no proxy.
  auto blends = args_of("fxChannelsBlend");
  ASSERT_EQ(blends.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(blends[i][0], id(i < 6 ? delta : 0)) << i;
    EXPECT_EQ(blends[i][1], std::to_string(i % 6)) << i;
  }
  size_t third_reads = 0;
  for (const auto &a : args_of("fxChannelsGet")) third_reads += a[0] == id(proxies[2]);
  EXPECT_EQ(third_reads, 0u);
}

TEST_F(AnyObjectTest, CompleteRigRunsFirstAndLendsItsCycleValue) {
  Rig rig = make_rig();
  ASSERT_EQ(load({int_entry("AnyObjCount", 5), text_entry("GroupName", "Walkers")}), 0);
  int32_t group = host.create_group("Walkers");
  host.add_member(group, rig.part[7]);
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("fxFrameGet"), 1u); // the clock ran once
  EXPECT_EQ(host.count_calls("fxToolCreate"), 0u); // an imported walk brings its own foot parents
  auto all = args_of("CycleParam");
  ASSERT_EQ(all.size(), 17u + 60u);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(all[i][1], "39");
  for (size_t i = 17; i < all.size(); ++i) EXPECT_EQ(all[i][2], all[0][2]);

  // Any-object mode off again: the rig is still solved on its own.
  ASSERT_EQ(load({int_entry("AnyObjCount", 0)}), 0);
  evaluate_logged(15);
  EXPECT_EQ(host.count_calls("CycleParam"), 17u);
}

TEST_F(AnyObjectTest, IncompleteRigRunsOnlyTheAnyObjectWalk) {
  make_walkers();
  evaluate_logged(14);
  EXPECT_EQ(host.count_calls("fxFrameGet"), 1u);
  for (const auto &a : args_of("CycleParam")) EXPECT_NE(a[1], "39");
}

// With too few markers the rig solver leaves no cycle value of this frame,
// and the any-object walk does not take the last frame's either.
TEST_F(AnyObjectTest, TooFewMarkersLendNoEarlierCycleValue) {
  Rig rig = make_rig();
  ASSERT_EQ(load({int_entry("AnyObjCount", 5), text_entry("GroupName", "Walkers")}), 0);
  int32_t group = host.create_group("Walkers");
  host.add_member(group, rig.part[7]);
  evaluate_logged(14);
  ASSERT_EQ(host.count_calls("CycleParam"), 17u + 60u);
  record()->Footsteps = rig.markers[8]; // three entries from there on
  evaluate_logged(30);
  EXPECT_EQ(host.count_calls("CycleParam"), 0u);
  EXPECT_EQ(host.count_calls("fxChannelsBlend"), 0u);
}
