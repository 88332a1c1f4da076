// Scene services of the substitute host: names, commands, groups, data links, data blocks.
#include <array>
#include <cmath>
#include <functional>

#include "scene_file.h"

#include "support/fake_module.h"

namespace {

// The tests check the host from both sides: they set up or read state through its own methods, and
// call the functions a module would get by name and group bit through fn. Where a module's part is
// needed, the test puts a lambda in handler, and the host runs it during evaluate, save_all or
// load_all. What the lambda sees or records is then compared with the host's state. These lambdas
// capture test locals by reference, so handler is set to null once the calls under test are done.
class HostScene : public FakeModuleTest {};

TEST_F(HostScene, NamesAreMadeUniqueAndFoundWithPrefix) {
  kvh::Obj a = host.create_object("Null", "FootStep");
  kvh::Obj b = host.create_object("Null", "FootStep");
  kvh::Obj c = host.create_object("Null", "FootStep");
  EXPECT_EQ(host.name(b), "FootStep1");
  EXPECT_EQ(host.name(c), "FootStep2");
  auto find = fn<kvfn_fxObjectFind>("fxObjectFind", 0x1);
  // The two name parts are joined before matching: "Foot" and "Step1" find the object named
  // "FootStep1". A null or empty first part adds nothing.
  EXPECT_EQ(find(0, "Foot", "Step1", 0), b);
  EXPECT_EQ(find(a, nullptr, "FootStep", 0), a);
  EXPECT_EQ(find(0, "", "Missing", 0), 0);
  // Five bytes hold four characters and the terminator, so "FootStep2" must come back cut to
  // "Foot" and still terminated.
  char small[5];
  auto get_name = fn<kvfn_fxObjectGetName>("fxObjectGetName", 0x1);
  get_name(c, small, sizeof small, 0);
  EXPECT_STREQ(small, "Foot");
}

TEST_F(HostScene, LookupServesEachNameOnlyWithItsGroupBit) {
  EXPECT_NE(host.lookup("fxMessageSend", 0x200), nullptr);
  EXPECT_EQ(host.lookup("fxMessageSend", 0x1), nullptr);
  // An omitted name answers null even with its right group bit, which is why the loop below has to
  // skip it.
  host.omit_names({"fxGroupFind"});
  EXPECT_EQ(host.lookup("fxGroupFind", 0x40000), nullptr);
  auto names = kvh::Host::served_names();
  ASSERT_EQ(names.size(), 708u);
  for (const auto &[name, group] : names) {
    if (name != "fxGroupFind") {
      ASSERT_NE(host.lookup(name, group), nullptr) << name;
    }
  }
  // A name the module never calls answers 0 and is recorded.
  auto stub = reinterpret_cast<int32_t(KV_CALL *)(void)>(host.lookup("fxHandleVAlignSet", 0x80000));
  EXPECT_EQ(stub(), 0);
  ASSERT_EQ(host.unexpected_calls().size(), 1u);
  EXPECT_EQ(host.unexpected_calls()[0], "fxHandleVAlignSet");
  host.clear_unexpected();
}

TEST_F(HostScene, ParentItemsKeepsTheWorldPose) {
  kvh::Obj parent = host.create_object("Null", "Footsteps");
  // Every channel is nonzero, so the parent's pose is far from identity and a child that merely
  // kept its local values would visibly move.
  const double pv[6] = {2, 0.5, -3, 0.8, 0.1, -0.2};
  for (int i = 0; i < 6; ++i) host.set_static(parent, i, pv[i]);
  host.set_key(parent, 30, 3, 1.4);
  kvh::Obj step = host.create_object("Null", "FootStep");
  host.set_static(step, 0, 1);
  host.set_static(step, 3, 0.3);
  host.set_key(step, 12, 2, 5);
  // Taken before the command, at frame 0 and at frame 12, where the step has its own key, so both
  // an unkeyed and a keyed frame are compared.
  kvh::Mat4 before[2] = {host.keyed_world_matrix(step, 0), host.keyed_world_matrix(step, 12)};
  // The command takes the current object as the new parent and the selected one as the child, so
  // both must be set before it runs.
  host.set_current(parent);
  host.select(step);
  EXPECT_EQ(host.command("parentItems(PARENT_ALIGN|PARENT_POS)"), 0);
  EXPECT_EQ(host.parent(step), parent);
  kvh::Mat4 after[2] = {host.keyed_world_matrix(step, 0), host.keyed_world_matrix(step, 12)};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(after[k].m[i][j], before[k].m[i][j], 1e-9) << k;
  // An unknown command must fail in two ways: a nonzero result and a message titled "Error".
  EXPECT_NE(host.command("frobnicate()"), 0);
  ASSERT_FALSE(host.messages().empty());
  EXPECT_EQ(host.messages().back().title, "Error");
}

TEST_F(HostScene, CurrentToSetupMakesThePresentPoseStatic) {
  kvh::Obj o = host.create_object("Null", "O");
  // One linear key of 4 at frame 10 ramps up from the static 0 at frame 0, so at frame 5 the
  // channel stands at 4 * 5 / 10 = 2. That is the value the command must write as static.
  host.set_key(o, 10, 1, 4, kvh::kCurveLinear);
  host.set_frame(5);
  host.set_current(o);
  EXPECT_EQ(host.command("motlib.CurrentToSetup(0)"), 0);
  EXPECT_NEAR(host.static_value(o, 1), 2, 1e-12);
}

TEST_F(HostScene, GroupMemberWalkEndsInEitherMode) {
  auto first = fn<kvfn_fxGroupMemberFirst>("fxGroupMemberFirst", 0x40000);
  auto next = fn<kvfn_fxGroupMemberNext>("fxGroupMemberNext", 0x40000);
  auto find = fn<kvfn_fxGroupFind>("fxGroupFind", 0x40000);
  kvh::Obj a = host.create_object("Null", "A"), b = host.create_object("Null", "B");
  int32_t g = host.create_group("G");
  host.add_member(g, a);
  host.add_member(g, b);
  // Starting from -1 shows that a failed search really writes 0 and does not just leave the output
  // alone.
  int32_t found = -1;
  find("Nope", &found);
  EXPECT_EQ(found, 0);
  find("G", &found);
  EXPECT_EQ(found, g);
  struct Case {
    kvh::Host::GroupEnd mode;
    kv_obj after_last;
  };
  // Past the last member, Empty answers 0 while LastMember answers b again. A walk that waits only
  // for 0 would never end in the second mode, so it must also stop when the member repeats.
  for (Case c : {Case{kvh::Host::GroupEnd::Empty, 0}, Case{kvh::Host::GroupEnd::LastMember, b}}) {
    host.set_group_end(c.mode);
    kv_obj m = -1, n = -1;
    first(g, &m, 0);
    EXPECT_EQ(m, a);
    next(g, m, &n, 0);
    EXPECT_EQ(n, b);
    // The same variable is both input and output here; the input is passed by value, so the write
    // cannot disturb it.
    next(g, n, &n, 0);
    EXPECT_EQ(n, c.after_last);
    // A zero member or a zero group gives 0 in both modes.
    next(g, 0, &n, 0);
    EXPECT_EQ(n, 0);
    first(0, &m, 0);
    EXPECT_EQ(m, 0);
  }
}

TEST_F(HostScene, DataLinksFollowTheChannelAndDropWithTheInstance) {
  auto link = fn<kvfn_fxChannelDataLink>("fxChannelDataLink", 0x4);
  kvh::Obj inst = host.create_instance();
  double speed = -1;
  ASSERT_EQ(link(inst, 1, 2, &speed, 0), 1);
  host.set_key(inst, 10, 1, 2, kvh::kCurveLinear);
  double seen = -1;
  // Speed is sampled inside the call, which proves the link is written before the handler runs.
  // With a key of 2 at frame 10, frame 5 gives 1 and frame 10 gives 2.
  handler() = [&](void *, kv_obj, int32_t, uint64_t) {
    seen = speed;
    return 0;
  };
  host.evaluate(5);
  EXPECT_NEAR(seen, 1, 1e-12);
  host.evaluate(10);
  EXPECT_NEAR(seen, 2, 1e-12);
  handler() = nullptr;
  EXPECT_EQ(host.data_link_count(), 1);
  host.destroy_instance(inst);
  EXPECT_EQ(host.data_link_count(), 0);
}

// A call for one instance writes that instance's links and those made
// outside any instance's call; another instance's are written before its
// own calls.  Destroying an instance drops the links it made.
TEST_F(HostScene, DataLinksAreWrittenForTheInstanceCalled) {
  auto link = fn<kvfn_fxChannelDataLink>("fxChannelDataLink", 0x4);
  kvh::Obj slider = host.create_object("Slider", "Walks");
  host.set_static(slider, 0, 0.25);
  double shared = -1;
  // Made outside inside_call, so the link belongs to no instance and is written before the calls
  // of both.
  ASSERT_EQ(link(slider, 0, 2, &shared, 0), 1);
  kvh::Obj a = host.create_instance(), b = host.create_instance();
  double field[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    kvh::Obj inst = i == 0 ? a : b;
    host.set_static(inst, 1, 1.5 + i);
    inside_call(inst, [&] { ASSERT_EQ(link(inst, 1, 2, &field[i], 0), 1); });
  }
  std::vector<std::array<double, 3>> seen; /* per call: a's field, b's field, the shared one */
  handler() = [&](void *, kv_obj instance, int32_t, uint64_t) {
    seen.push_back({field[0], field[1], shared});
    // During a's call this spoils b's field, so reading 2.5 in b's call proves the value was
    // written afresh in between.
    field[instance == a ? 1 : 0] = 99; /* what a plug-in might leave in another record */
    shared = 99;
    return 0;
  };
  host.evaluate(3);
  handler() = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0][0], 1.5); /* a's call: a's link and the shared one are written */
  EXPECT_EQ(seen[0][2], 0.25);
  EXPECT_EQ(seen[1][1], 2.5); /* b's call: b's link is written again after a's call changed it */
  EXPECT_EQ(seen[1][2], 0.25);
  EXPECT_EQ(host.data_link_count(), 3);
  // Ownership follows the instance being called, not the object linked: slider outlives b, yet
  // this link goes with b. What remains is a's link and the shared one, hence 2.
  inside_call(b, [&] { ASSERT_EQ(link(slider, 1, 2, &field[1], 0), 1); }); /* b's, on another object */
  host.destroy_instance(b);
  EXPECT_EQ(host.data_link_count(), 2);
}

// Links stay with their instances and objects through a link made again at
// the same address, an object deleted under a link, and so many instances
// destroyed that the links left are moved together: each call still writes
// its own instance's links, at their channels' values after a change.
TEST_F(HostScene, DataLinksHoldThroughRelinksAndManyDestroyedInstances) {
  auto link = fn<kvfn_fxChannelDataLink>("fxChannelDataLink", 0x4);
  constexpr int kInstances = 40;
  std::vector<kvh::Obj> inst;
  double field[kInstances], extra = -1;
  for (int i = 0; i < kInstances; ++i) {
    inst.push_back(host.create_instance());
    host.set_static(inst[i], 1, 1.0 + i);
    host.set_static(inst[i], 2, -1.0 - i);
    inside_call(inst[i], [&] { ASSERT_EQ(link(inst[i], 1, 2, &field[i], 0), 1); });
  }
  // A link to an address already in use replaces the earlier one, so this adds nothing to the
  // count; only the link to extra makes it 41.
  inside_call(inst[0], [&] { ASSERT_EQ(link(inst[0], 2, 2, &field[0], 0), 1); }); /* the same address, again */
  kvh::Obj target = host.create_object("Null", "Target");
  inside_call(inst[35], [&] { ASSERT_EQ(link(target, 0, 2, &extra, 0), 1); });
  EXPECT_EQ(host.data_link_count(), kInstances + 1);
  // Instance 35, which made this link, is still alive; losing the linked object is enough to drop
  // it.
  host.delete_object(target);
  EXPECT_EQ(host.data_link_count(), kInstances);
  for (int i = 1; i <= 30; ++i) host.destroy_instance(inst[i]);
  EXPECT_EQ(host.data_link_count(), kInstances - 30);
  // Changed after linking, so the survivors must show 131 to 139, read at the time of the call.
  // Instance 0 keeps -1 from channel 2.
  for (int i = 31; i < kInstances; ++i) host.set_static(inst[i], 1, 100.0 + i);
  // The marker -7 is no channel's value, so any write through a dropped link would show.
  std::vector<double> before(kInstances, -7);
  std::copy(before.begin(), before.end(), field);
  extra = -7;
  std::vector<std::pair<kvh::Obj, double>> seen;
  handler() = [&](void *, kv_obj instance, int32_t, uint64_t) {
    for (int i = 0; i < kInstances; ++i)
      if (inst[i] == instance) seen.push_back({instance, field[i]});
    return 0;
  };
  host.evaluate(4);
  handler() = nullptr;
  ASSERT_EQ(seen.size(), static_cast<size_t>(kInstances - 30));
  EXPECT_EQ(seen[0], std::make_pair(inst[0], -1.0)); /* its second link, to channel 2 */
  // Calls come in creation order. With 1 to 30 gone, instance 0 is at position 0 and instance 31
  // at position 1, hence i - 30.
  for (int i = 31; i < kInstances; ++i) EXPECT_EQ(seen[i - 30], std::make_pair(inst[i], 100.0 + i)) << i;
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(field[i], -7) << i; /* destroyed: never written again */
  EXPECT_EQ(extra, -7);
}

// fxObjectFirst / fxObjectChild / fxObjectNext / fxObjectParent walk the scene
// exactly as the child lists stand, through new objects, moves, deletions and
// a reload.
TEST_F(HostScene, SceneWalkFollowsTheChildListsThroughEdits) {
  auto first = fn<kvfn_fxObjectFirst>("fxObjectFirst", 0x1);
  auto child = fn<kvfn_fxObjectChild>("fxObjectChild", 0x1);
  auto next = fn<kvfn_fxObjectNext>("fxObjectNext", 0x1);
  auto parent = fn<kvfn_fxObjectParent>("fxObjectParent", 0x1);
  // Both lambdas list the scene parent first, then its children in order, so equal vectors mean
  // the same shape and the same sibling order. Parents are checked separately, since neither
  // listing reads them.
  auto walk_matches = [&](kvh::Host &host) { /* the active host's walk, against its lists */
    std::vector<kvh::Obj> via_walk, via_lists;
    std::function<void(kvh::Obj)> walk = [&](kvh::Obj o) {
      for (; o; o = next(o, 0)) {
        via_walk.push_back(o);
        walk(child(o, 0));
      }
    };
    std::function<void(const std::vector<kvh::Obj> &)> lists = [&](const std::vector<kvh::Obj> &row) {
      for (kvh::Obj o : row) {
        via_lists.push_back(o);
        lists(host.children(o));
      }
    };
    walk(first(0));
    lists(host.roots());
    for (kvh::Obj o : via_walk)
      if (parent(o, 0) != host.parent(o)) return false;
    return via_walk == via_lists;
  };
  std::vector<kvh::Obj> objects;
  for (int i = 0; i < 12; ++i) objects.push_back(host.create_object("Null", "N"));
  EXPECT_TRUE(walk_matches(host));
  // Each pair is child, then new parent. The moves include whole subtrees: 0 goes under 6 with its
  // children, and 2, by then heading the chain 4, 7, 8, leaves 0 for 9. Last, 1 goes under its
  // former sibling 3.
  const int moves[][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 2}, {5, 2}, {0, 6}, {7, 4}, {8, 7}, {2, 9}, {1, 3}};
  for (const auto &m : moves) {
    ASSERT_TRUE(host.set_parent(objects[static_cast<size_t>(m[0])], objects[static_cast<size_t>(m[1])]));
    EXPECT_TRUE(walk_matches(host)) << "after moving " << m[0] << " under " << m[1];
  }
  for (int d : {2, 0, 11, 6}) {
    const kvh::Obj gone = objects[static_cast<size_t>(d)];
    host.delete_object(gone);
    EXPECT_TRUE(walk_matches(host)) << "after deleting " << d;
    // The handles are combined with OR, so the result is 0 only if all three answers are 0.
    EXPECT_EQ(child(gone, 0) | next(gone, 0) | parent(gone, 0), 0) << "deleted " << d << " is nowhere";
  }
  // Zero, a negative handle and one far beyond those handed out must all answer 0.
  EXPECT_EQ(child(0, 0) | next(-3, 0) | parent(1 << 30, 0), 0);
  const std::string text = kvh::write_scene_text(host);
  {
    kvh::Host loaded; /* the active host while it lives */
    ASSERT_TRUE(kvh::read_scene_text(loaded, text));
    // The walk functions were looked up through the fixture's host, yet must answer for the loaded
    // one while it is active.
    EXPECT_TRUE(walk_matches(loaded)) << "after loading";
    EXPECT_EQ(loaded.roots().size(), host.roots().size());
  }
}

TEST_F(HostScene, DataBlocksRoundTripInWrittenOrder) {
  auto fnew = fn<kvfn_fxFormatNew>("fxFormatNew", 0x400);
  auto fget = fn<kvfn_fxFormatGet>("fxFormatGet", 0x400);
  host.create_instance();
  kvh::Obj ref = host.create_object("Null", "Ref");
  handler() = [&](void *data, kv_obj, int32_t type, uint64_t sub) {
    if (type != KV_MSG_INSTANCE || sub != KV_SUB_SAVE) return 0;
    int32_t b = fnew(data, "Gaitline", 0);
    fn<kvfn_fxArgSaveInt>("fxArgSaveInt", 0x400)(b, "Count", 7, 0);
    // The last argument is kept with the entry as its flags, and is checked below as 2.
    fn<kvfn_fxArgSaveDouble>("fxArgSaveDouble", 0x400)(b, "Len", 0.1, 2);
    fn<kvfn_fxArgSaveString>("fxArgSaveString", 0x400)(b, "Name", "abcdefgh", 0);
    fn<kvfn_fxArgSaveObj>("fxArgSaveObj", 0x400)(b, "Obj", ref, 0);
    return 0;
  };
  auto saved = host.save_all();
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(saved[0].blocks.size(), 1u);
  const auto &entries = saved[0].blocks[0].entries;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].key, "Len");
  EXPECT_EQ(entries[1].flags, 2u);
  EXPECT_EQ(entries[3].object, ref);

  int32_t count = -1, missing = 99;
  double len = 0;
  // Room for three characters and the terminator, so "abcdefgh" loads as "abc".
  char name[4];
  kv_obj obj = 0;
  handler() = [&](void *data, kv_obj, int32_t type, uint64_t sub) {
    if (type != KV_MSG_INSTANCE || sub != KV_SUB_LOAD) return 0;
    int32_t b = fget(data, "Gaitline");
    EXPECT_EQ(fget(data, "Other"), 0);
    // Entries are read in the reverse of the order they were written, so they must be found by key
    // and not by position.
    fn<kvfn_fxArgLoadObj>("fxArgLoadObj", 0x400)(b, "Obj", &obj);
    fn<kvfn_fxArgLoadString>("fxArgLoadString", 0x400)(b, "Name", name, sizeof name);
    fn<kvfn_fxArgLoadDouble>("fxArgLoadDouble", 0x400)(b, "Len", &len);
    fn<kvfn_fxArgLoadInt>("fxArgLoadInt", 0x400)(b, "Count", &count);
    // An absent key returns 0 and leaves the output untouched, so missing keeps its 99.
    EXPECT_EQ(fn<kvfn_fxArgLoadInt>("fxArgLoadInt", 0x400)(b, "Absent", &missing), 0);
    return 0;
  };
  host.load_all(saved);
  handler() = nullptr;
  EXPECT_EQ(count, 7);
  // Compared exactly: the double must survive saving and loading without any rounding.
  EXPECT_EQ(len, 0.1);
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(obj, ref);
  EXPECT_EQ(missing, 99);
}

}  // namespace
