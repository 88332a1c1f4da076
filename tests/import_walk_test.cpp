// "Add Walk": the proxies, the foot parents, the slider, the key values and
// the order of the key calls, the reader's search rules, further walks, and
// the dialog's settings and answers.
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "support/import_fixture.h"

namespace {

const char *const kProxyNames[17] = {
    "COGProxy",          "FootLeftProxy",     "FootRightProxy",     "BallLeftProxy",      "BallRightProxy",
    "ToeLeftProxy",      "ToeRightProxy",     "HipProxy",           "ChestProxy",         "UpperArmLeftProxy",
    "LowerArmLeftProxy", "HandLeftProxy",     "UpperArmRightProxy", "LowerArmRightProxy", "HandRightProxy",
    "IKToeLeftProxy",    "IKToeRightProxy"};

// Root at rest 1.0 keyed to Y 1.2, left foot keyed to Y 0.1.
std::string simple_walk(ImportTest &t, const std::string &file, double first_frame = 0) {
  return t.author(file, [&](kvh::Host &h) {
    ImportTest::author_part(h, "Character_Root", 1.0,
                            {{first_frame, {0.1, 1.2, 0.4, 0.5, 0.25, -0.125}, {2, 2, 2, 1, 1, 1}},
                             {first_frame + 12, {0.2, 1.0, 0.8, 0.0, 0.0, 0.0}}});
    ImportTest::author_part(h, "Character_Foot_L", 0.0, {{first_frame, {0.05, 0.1, -0.3, 0, 0, 0}}});
  });
}

}  // namespace

TEST_F(ImportTest, FirstImportScalesTheWalkToTheRig) {
  std::string path = simple_walk(*this, "Stroll.txt");
  record()->Direction = 1; // "Negative Z": Z keeps its sign
  ASSERT_EQ(press_with(path), 0);
  EffectData *r = record();
  ASSERT_EQ(r->Walks, 2);
  kvh::Obj cog_proxy = host.find("COGProxy");
  ASSERT_EQ(r->COGProxy, cog_proxy);
  ASSERT_EQ(host.key_count(cog_proxy), 2);
  // Size factor 0.9: Y (1.2 - 1.0) x 0.9, X 0.1 x 0.9, Z 0.4 x 0.9; rotation as in the file.
  EXPECT_NEAR(host.key_value(cog_proxy, 0, 1), 0.18, 1e-6);
  EXPECT_NEAR(host.key_value(cog_proxy, 0, 0), 0.09, 1e-6);
  EXPECT_NEAR(host.key_value(cog_proxy, 0, 2), 0.36, 1e-6);
  EXPECT_NEAR(host.key_value(cog_proxy, 0, 3), 0.5, 1e-6);
  EXPECT_NEAR(host.key_value(cog_proxy, 1, 1), 0.0, 1e-6);
  // Every value is rounded to a 32-bit float.
  EXPECT_EQ(host.key_value(cog_proxy, 0, 1), static_cast<double>(static_cast<float>(host.key_value(cog_proxy, 0, 1))));
  EXPECT_EQ(host.key_curve(cog_proxy, 0, 0), 2);
  EXPECT_EQ(host.key_curve(cog_proxy, 0, 3), 1);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(host.channel_end(cog_proxy, c), kvh::kEndRepeat) << c;
  EXPECT_EQ(host.channel_end(cog_proxy, 6), kvh::kEndHold);
  kvh::Obj foot_proxy = host.find("FootLeftProxy");
  EXPECT_NEAR(host.key_value(foot_proxy, 0, 1), 0.09, 1e-6);
  EXPECT_NEAR(host.key_value(foot_proxy, 0, 2), -0.27, 1e-6);
  // A part the file lacks gets its proxy, without keys of the walk and
  // without the walk's end behaviour.
  kvh::Obj hip_proxy = host.find("HipProxy");
  ASSERT_NE(hip_proxy, 0);
  EXPECT_EQ(host.key_count(hip_proxy), 1);
  EXPECT_EQ(host.key_frame(hip_proxy, 0), 0.0);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(host.channel_end(hip_proxy, c), kvh::kEndHold) << c;
}

// Every key value is the 32-bit float nearest to the double it is formed
// as, bit for bit, whatever the build's optimiser does with the rounding.
TEST_F(ImportTest, KeyValuesAreExactFloatsUnderARotatedParent) {
  record()->Direction = 0; // "Positive Z": Z changes sign
  host.set_static(record()->Hip, 3, 0.3);
  host.set_static(record()->Hip, 4, 0.1875);
  host.set_static(record()->Hip, 5, -0.4);
  std::string text = rest_text("Character_Root", 1.0) + "Character_FK_Hip BeginKeyframe 1 24\n" +
                     key_record(0, {0.123, 0.777, -0.456, 1.2345, -1.9369, 0.5}) + "EndModuleData\n";
  ASSERT_EQ(press_with(write("Rotated.txt", text)), 0);
  kvh::Obj proxy = record()->HipProxy;
  ASSERT_EQ(host.key_count(proxy), 1);
  // Size factor 0.9 and Z signed for "Positive Z"; the rotation less the hip's.
  // The doubles before rounding were 0.11070000305771828, 0.69930000901222233,
  // 0.41040000021457673, 0.93450005054473873, -2.1244000196456909 and
  // 0.90000000000000002.
  const double expected[6] = {0.11070000380277634, 0.69929999113082886, 0.41040000319480896,
                              0.93450003862380981, -2.1244001388549805, 0.89999997615814209};
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(std::bit_cast<uint64_t>(host.key_value(proxy, 0, c)), std::bit_cast<uint64_t>(expected[c]))
        << "channel " << c << ": " << testing::PrintToString(host.key_value(proxy, 0, c));
}

TEST_F(ImportTest, FirstImportBuildsTheRigPieces) {
  std::string path = simple_walk(*this, "Stroll.txt");
  ASSERT_EQ(press_with(path), 0);
  EffectData *r = record();
  // The proxies, their fields, parents and group.
  kvh::Obj *fields = &r->COGProxy;
  kvh::Obj left_parent = host.find("FootLeftParent"), right_parent = host.find("FootRightParent");
  ASSERT_NE(left_parent, 0);
  ASSERT_NE(right_parent, 0);
  kvh::Obj expected_parent[17] = {cog, foot_l, foot_r, r->BallL, r->BallR, r->ToeL, r->ToeR, r->Hip, r->Chest,
                                  r->UpperArmLeft, r->LowerArmLeft, r->HandLeft, r->UpperArmRight,
                                  r->LowerArmRight, r->HandRight, r->IKToeLeft, r->IKToeRight};
  int32_t group = host.find_group("Master_Ambler");
  ASSERT_NE(group, 0);
  std::vector<kvh::Obj> members = host.members(group);
  ASSERT_EQ(members.size(), 17u);
  for (int i = 0; i < 17; ++i) {
    SCOPED_TRACE(kProxyNames[i]);
    ASSERT_EQ(fields[i], host.find(kProxyNames[i]));
    EXPECT_EQ(host.parent(fields[i]), expected_parent[i]);
    EXPECT_EQ(members[i], fields[i]);
  }
  // Sixteen members hidden, in member order; the COG proxy is hidden anyway.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(host.draw_mode(members[i]), "NONE") << i;
  EXPECT_NE(host.draw_mode(members[16]), "NONE");
  // The feet hang below their parent nulls, which took over their placement.
  EXPECT_EQ(r->FootL, left_parent);
  EXPECT_EQ(r->FootR, right_parent);
  EXPECT_EQ(host.parent(foot_l), left_parent);
  EXPECT_EQ(host.parent(left_parent), master);
  EXPECT_EQ(host.draw_mode(left_parent), "NONE");
  EXPECT_EQ(host.static_value(left_parent, 0), 0.1);
  EXPECT_EQ(host.static_value(left_parent, 2), 0.2);
  EXPECT_EQ(host.key_value(left_parent, 0, 2), 0.2);
  EXPECT_EQ(host.static_value(foot_l, 2), 0.0);
  EXPECT_EQ(host.key_value(foot_l, 0, 1), 0.0);
  EXPECT_EQ(host.static_value(right_parent, 2), -0.2);
  // The slider and its channels.
  kvh::Obj slider = host.find("Walks");
  ASSERT_EQ(r->WalksSlider, slider);
  EXPECT_EQ(host.type(slider), "Slider");
  EXPECT_EQ(host.channel_name(slider, 0), "Stroll");
  EXPECT_EQ(host.static_value(slider, 0), 1.0);
  EXPECT_EQ(host.channel_name(slider, 6), "xscale");
  EXPECT_EQ(host.channel_name(slider, 7), "yscale");
  EXPECT_EQ(host.channel_name(slider, 8), "zscale");
  EXPECT_EQ(walk_list().length, 0);
}

TEST_F(ImportTest, DirectionSignsZ) {
  struct Case {
    int32_t direction;
    double z;
  } cases[] = {{0, -0.36}, {1, 0.36}};
  for (const Case &c : cases) {
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::Obj cog_obj = fresh.create_object("Null", "COG");
    fresh.set_static(cog_obj, 1, 0.9);
    EffectData *r = static_cast<EffectData *>(fresh.type_data(i));
    r->COG = cog_obj;
    r->Direction = c.direction;
    std::string path = simple_walk(*this, "Dir" + std::to_string(c.direction) + ".txt");
    kvh::dialog_answer(path);
    fresh.press("Ambler", "Add Walk", i);
    kvh::Obj proxy = fresh.find("COGProxy");
    ASSERT_NE(proxy, 0);
    EXPECT_NEAR(fresh.key_value(proxy, 0, 2), c.z, 1e-6) << c.direction;
    EXPECT_NEAR(fresh.key_value(proxy, 0, 0), 0.09, 1e-6);
  }
}

TEST_F(ImportTest, HeadingIsTakenRelativeToTheProxysParent) {
  host.set_static(cog, 3, 0.2);
  host.set_static(cog, 4, -0.1);
  host.set_static(cog, 0, 5.0); // positions ignore the parent
  std::string path = simple_walk(*this, "Stroll.txt");
  ASSERT_EQ(press_with(path), 0);
  kvh::Obj proxy = record()->COGProxy;
  EXPECT_NEAR(host.key_value(proxy, 0, 3), 0.5 - 0.2, 1e-6);
  EXPECT_NEAR(host.key_value(proxy, 0, 4), 0.25 + 0.1, 1e-6);
  EXPECT_NEAR(host.key_value(proxy, 0, 5), -0.125, 1e-6);
  EXPECT_NEAR(host.key_value(proxy, 0, 0), 0.09, 1e-6);
}

// The proxy's own key at frame 0 goes right after the first key's values are
// written and before its curve types, and only when the walk starts later.
TEST_F(ImportTest, KeyZeroIsDeletedOnlyForALaterFirstKey) {
  for (double first : {5.0, 0.0}) {
    SCOPED_TRACE(first);
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    std::string path = simple_walk(*this, "Late" + std::to_string(static_cast<int>(first)) + ".txt", first);
    kvh::dialog_answer(path);
    fresh.set_call_log(true);
    fresh.press("Ambler", "Add Walk", i);
    kvh::Obj proxy = fresh.find("COGProxy");
    std::string me = std::to_string(proxy) + ",";
    std::vector<std::string> seq;
    for (const kvh::CallRecord &c : fresh.calls())
      if (c.args.rfind(me, 0) == 0 &&
          (c.name == "fxKeyChannelsSet" || c.name == "fxKeyDelete" || c.name == "fxKeyCurveSet"))
        seq.push_back(c.name);
    size_t deletes = std::count(seq.begin(), seq.end(), "fxKeyDelete");
    if (first == 0.0) {
      EXPECT_EQ(deletes, 0u);
    } else {
      ASSERT_EQ(deletes, 1u);
      ASSERT_GE(seq.size(), 13u);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(seq[k], "fxKeyChannelsSet");
      EXPECT_EQ(seq[6], "fxKeyDelete");
      EXPECT_EQ(seq[7], "fxKeyCurveSet");
      bool found = false;
      for (const kvh::CallRecord &c : fresh.calls_named("fxKeyDelete")) found |= c.args == me + " 0, 0";
      EXPECT_TRUE(found);
    }
    ASSERT_EQ(fresh.key_count(proxy), 2);
    EXPECT_EQ(fresh.key_frame(proxy, 0), first);
  }
}

// Match names are compared on at most 14 characters; shorter ones exactly.
TEST_F(ImportTest, MatchRuleAndAPartTakingTheNextKeyBlock) {
  std::string text = rest_text("Character_Root", 1.0) +
                     "FootLeftProxy7 BeginKeyframe 1 24\n" + key_record(0, {9, 9, 9, 9, 9, 9}) +
                     "UpperArmLeftProxy7 RestChannels 24 0 0 BeginKeyframe 1 24\n" +
                     key_record(0, {0, 0, 0, 0.5, 0, 0}) +
                     // The hip has no key block of its own: it takes the chest's.
                     "Character_FK_Hip RestChannels 24 0 0\n"
                     "Character_FK_Chest RestChannels 24 0 0 BeginKeyframe 1 24\n" +
                     key_record(3, {0, 0, 0, 0.25, 0, 0}) + "EndModuleData\n";
  ASSERT_EQ(press_with(write("Match.txt", text)), 0);
  EffectData *r = record();
  EXPECT_EQ(host.key_count(r->FootLeftProxy), 1);
  EXPECT_EQ(host.key_value(r->FootLeftProxy, 0, 0), 0.0);
  ASSERT_EQ(host.key_count(r->UpperArmLeftProxy), 1);
  EXPECT_NEAR(host.key_value(r->UpperArmLeftProxy, 0, 3), 0.5, 1e-6);
  ASSERT_EQ(host.key_count(r->HipProxy), 1);
  EXPECT_EQ(host.key_frame(r->HipProxy, 0), 3.0);
  EXPECT_NEAR(host.key_value(r->HipProxy, 0, 3), 0.25, 1e-6);
  EXPECT_EQ(host.key_frame(r->ChestProxy, 0), 3.0);
}

TEST_F(ImportTest, PartsAfterTheFirstEndModuleDataHaveNoKeys) {
  std::string text = rest_text("Character_Root", 1.0) + "BeginKeyframe 1 24\n" + key_record(0, {0, 1.5, 0, 0, 0, 0}) +
                     "EndModuleData\nCharacter_FK_Chest BeginKeyframe 1 24\n" + key_record(4, {0, 0, 0, 1, 0, 0});
  ASSERT_EQ(press_with(write("End.txt", text)), 0);
  EffectData *r = record();
  EXPECT_NEAR(host.key_value(r->COGProxy, 0, 1), 0.45, 1e-6);
  EXPECT_EQ(host.key_count(r->ChestProxy), 1);
  EXPECT_EQ(host.key_frame(r->ChestProxy, 0), 0.0);
  EXPECT_EQ(host.channel_end(r->ChestProxy, 3), kvh::kEndHold);
}

TEST_F(ImportTest, WalkNamesFromTheFileName) {
  struct Case {
    const char *file, *name;
  } cases[] = {{"Stroll.txt", "Stroll"}, {"AVeryLongWalkName01.txt", "AVeryLongWalkNa"}, {"abc.txt", "abc"}, {"a.tx", ""},
               // UTF-8: at most 15 bytes, cut between characters.
               {"Gänge_步行.txt", "Gänge_步行"}, {"Gänge_步行步行.txt", "Gänge_步行"}, {"Gänge_步行_Schritt.txt", "Gänge_步行_S"}};
  for (const Case &c : cases) {
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::dialog_answer(simple_walk(*this, c.file));
    fresh.press("Ambler", "Add Walk", i);
    EXPECT_EQ(fresh.channel_name(fresh.find("Walks"), 0), c.name) << c.file;
  }
}

TEST_F(ImportTest, FurtherWalksFillTheInstancesOwnList) {
  ASSERT_EQ(press_with(simple_walk(*this, "Stroll.txt")), 0);
  kvh::Obj left_parent = record()->FootL;
  ASSERT_EQ(press_with(simple_walk(*this, "BriskWalk.txt")), 0);
  EffectData *r = record();
  ASSERT_EQ(r->Walks, 19);
  ObjList &list = walk_list();
  ASSERT_EQ(list.length, 19);
  EXPECT_EQ(list.slot[0], 0);
  EXPECT_EQ(list.slot[1], 0);
  EXPECT_EQ(list.slot[2], host.find("IKToeRightProxy1"));
  EXPECT_EQ(list.slot[3], host.find("IKToeLeftProxy1"));
  EXPECT_EQ(list.slot[4], host.find("COGProxy1"));
  EXPECT_EQ(list.slot[5], host.find("FootLeftProxy1"));
  EXPECT_EQ(list.slot[18], host.find("HandRightProxy1"));
  for (int j = 2; j < 19; ++j) {
    EXPECT_NE(list.slot[j], 0) << j;
    EXPECT_EQ(host.draw_mode(list.slot[j]), "NONE") << j;
  }
  EXPECT_EQ(host.parent(host.find("FootLeftProxy1")), left_parent);
  EXPECT_EQ(host.parent(host.find("COGProxy1")), cog);
  EXPECT_NEAR(host.key_value(host.find("COGProxy1"), 0, 1), 0.18, 1e-6);
  kvh::Obj slider = r->WalksSlider;
  EXPECT_EQ(host.channel_name(slider, 1), "BriskWalk");
  EXPECT_EQ(host.static_value(slider, 1), 0.0);
  EXPECT_EQ(host.members(host.find_group("Master_Ambler")).size(), 17u); // no new members
  EXPECT_EQ(host.find("FootLeftParent1"), 0);

  std::vector<kvh::Obj> before(list.slot, list.slot + 19);
  ASSERT_EQ(press_with(simple_walk(*this, "TiredShuffle.txt")), 0);
  ASSERT_EQ(record()->Walks, 36);
  ObjList &grown = walk_list();
  ASSERT_EQ(grown.length, 36);
  for (int j = 0; j < 19; ++j) EXPECT_EQ(grown.slot[j], before[j]) << j;
  EXPECT_EQ(grown.slot[19], host.find("IKToeRightProxy2"));
  EXPECT_EQ(grown.slot[21], host.find("COGProxy2"));
  EXPECT_EQ(grown.slot[35], host.find("HandRightProxy2"));
  EXPECT_EQ(host.channel_name(slider, 2), "TiredShuffle");
}

// Twelve walks have a weight on the slider; the thirteenth and later are
// imported all the same, and the user is told which one takes no part.
TEST_F(ImportTest, WalksPastTheTwelfthAreImportedAndReported) {
  auto notices = [&] {
    size_t n = 0;
    for (const kvh::Message &m : host.messages()) n += m.text.find("Only twelve walks are mixed") != std::string::npos;
    return n;
  };
  for (int w = 1; w <= 14; ++w) {
    SCOPED_TRACE(w);
    ASSERT_EQ(press_with(simple_walk(*this, "Walk" + std::to_string(w) + ".txt")), 0);
    ASSERT_EQ(record()->Walks, w == 1 ? 2 : 2 + 17 * (w - 1));
    EXPECT_EQ(notices(), w <= 12 ? 0u : size_t(w - 12));
  }
  EXPECT_NE(host.find("COGProxy12"), 0);
  EXPECT_NEAR(host.key_value(host.find("COGProxy13"), 0, 1), 0.18, 1e-6);
  EXPECT_TRUE(has_message("Error", "the walk Walk13 (walk 13) has no weight"));
  EXPECT_TRUE(has_message("Error", "the walk Walk14 (walk 14) has no weight"));
  EXPECT_EQ(host.messages().back().flags, 0x400u);
}

// Two instances each keep their own further walks.
TEST_F(ImportTest, AnotherInstancesWalksStayPut) {
  ASSERT_EQ(press_with(simple_walk(*this, "Stroll.txt")), 0);
  ASSERT_EQ(press_with(simple_walk(*this, "BriskWalk.txt")), 0);
  std::vector<kvh::Obj> mine(walk_list().slot, walk_list().slot + walk_list().length);
  kvh::Obj other = host.create_instance();
  ASSERT_NE(other, 0);
  ASSERT_EQ(walk_list().length, 19);
  EXPECT_EQ(std::vector<kvh::Obj>(walk_list().slot, walk_list().slot + 19), mine);
  host.destroy_instance(other);
  EXPECT_EQ(walk_list().length, 19);
}

TEST_F(ImportTest, CancelOnTheFirstPressLeavesOnlyTheGroup) {
  size_t objects = host.objects().size();
  kvh::dialog_cancel();
  ASSERT_EQ(host.press("Ambler", "Add Walk", inst), 0);
  EXPECT_TRUE(has_message("FileDialog", "You have to select a file to get info from."));
  EXPECT_EQ(host.messages().back().flags, 0x400u);
  int32_t group = host.find_group("Master_Ambler");
  ASSERT_NE(group, 0);
  EXPECT_TRUE(host.members(group).empty());
  EXPECT_EQ(record()->Walks, 1);
  EXPECT_EQ(host.objects().size(), objects);
  // The next press runs the first import again.
  ASSERT_EQ(press_with(simple_walk(*this, "Stroll.txt")), 0);
  EXPECT_EQ(record()->Walks, 2);
}

TEST_F(ImportTest, CancelOnAFurtherPressChangesNothing) {
  ASSERT_EQ(press_with(simple_walk(*this, "Stroll.txt")), 0);
  size_t objects = host.objects().size();
  kvh::dialog_cancel();
  host.press("Ambler", "Add Walk", inst);
  EXPECT_EQ(record()->Walks, 2);
  EXPECT_EQ(host.objects().size(), objects);
  EXPECT_TRUE(has_message("FileDialog", "You have to select a file"));
}

TEST_F(ImportTest, DialogIsAskedWithTheChoosersSettings) {
  kvh::dialog_cancel();
  host.press("Ambler", "Add Walk", inst);
  ASSERT_EQ(kvh::dialog_requests().size(), 1u);
  const kvh::DialogRequest &q = kvh::dialog_requests()[0];
  EXPECT_TRUE(q.owner_null);
  EXPECT_EQ(q.filter, (std::vector<std::string>{"All Files", "*.*"}));
  EXPECT_EQ(q.filter_index, 0u);
  EXPECT_EQ(q.max_file, 260u);
  EXPECT_EQ(q.initial_file, "");
  EXPECT_TRUE(q.file_title_null);
  EXPECT_EQ(q.title, "Open a file");
  EXPECT_EQ(q.flags, 0x00080000u);
  ASSERT_TRUE(q.initial_dir.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*q.initial_dir, std::filesystem::current_path())) << *q.initial_dir;
  EXPECT_NE(q.struct_size, 0u);
}

// The host's answer is the file the plug-in opens.  On Windows it comes
// through the plug-in's own import of the system dialog, which the loader
// points at the host; the system's dialog itself is left as it is, for a
// module that reaches it another way.
TEST_F(ImportTest, TheHostsAnswerIsTheFileThePluginOpens) {
  kvh::dialog_answer(simple_walk(*this, "Answered.txt"));
  host.press("Ambler", "Add Walk", inst);
  EXPECT_EQ(kvh::dialog_requests().size(), 1u);
  EXPECT_EQ(kvh::dialog_pending(), 0u);
  EXPECT_EQ(kvh::dialog_unanswered(), 0u);
  EXPECT_EQ(record()->Walks, 2);
  EXPECT_FALSE(has_message("FileDialog", ""));
#if defined(_WIN32)
  EXPECT_EQ(host.entry().dialog_imports_answered, 1);
  HMODULE system = GetModuleHandleA("comdlg32.dll");
  ASSERT_NE(system, nullptr);
  void *exported = reinterpret_cast<void *>(GetProcAddress(system, "GetOpenFileNameA"));
  ASSERT_NE(exported, nullptr);
  EXPECT_NE(exported, kvh::host_dialog_function());
#else
  EXPECT_EQ(host.entry().dialog_imports_answered, 0);
#endif
}

// A path the 260-character buffer cannot hold fails the dialog: a cancel.
TEST_F(ImportTest, PathLongerThanTheBufferIsACancel) {
  kvh::dialog_answer(std::string(300, 'a') + ".txt");
  host.press("Ambler", "Add Walk", inst);
  EXPECT_TRUE(has_message("FileDialog", "You have to select a file"));
  EXPECT_EQ(record()->Walks, 1);
}
