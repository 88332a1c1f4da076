// The member walk behind "Group" and "Refresh": AnyObj and AnyObjCount as a
// saved scene shows them, for both answers a host may give after the last member.
#include "support/walk_scene.h"

namespace {

struct MemberCase {
  const char *name;
  kvh::Host::GroupEnd end;
  int members;
  std::vector<int> slots; // member index per slot, -1 for the empty handle
};

const MemberCase kMemberCases[] = {
    {"EmptyAfterLast", kvh::Host::GroupEnd::Empty, 3, {0, 0, 1, 2, -1}},
    {"LastMemberAgain", kvh::Host::GroupEnd::LastMember, 3, {0, 0, 1, 2}},
    {"OneMember", kvh::Host::GroupEnd::Empty, 1, {0, 0, -1}},
};

class MemberWalkTest : public WalkTest, public ::testing::WithParamInterface<MemberCase> {
 protected:
  // AnyObjCount and the AnyObj slots from a save of the instance.
  std::pair<int32_t, std::vector<kvh::Obj>> saved_members() {
    auto saved = host.save_all();
    EXPECT_EQ(saved.size(), 1u);
    const kvh::DataBlock &block = saved[0].blocks.at(0);
    const kvh::ArgEntry *count = block.find("AnyObjCount");
    EXPECT_NE(count, nullptr);
    std::vector<kvh::Obj> slots;
    for (int i = 0; count && i < count->int_value; ++i) {
      const kvh::ArgEntry *e = block.find("AnyObj" + std::to_string(i));
      slots.push_back(e ? e->object : -1);
    }
    return {count ? count->int_value : -1, slots};
  }
};

}  // namespace

TEST_P(MemberWalkTest, GroupFillsTheListFirstMemberTwice) {
  const MemberCase &c = GetParam();
  host.set_group_end(c.end);
  std::vector<kvh::Obj> members;
  int32_t group = host.create_group("Walkers");
  for (int i = 0; i < c.members; ++i) {
    members.push_back(make("M" + std::to_string(i + 1)));
    host.add_member(group, members.back());
  }
  ASSERT_EQ(host.build_panel(inst), 0);
  host.show(inst);
  int32_t control = host.find_control("AmblerAnyObject", "Group");
  ASSERT_NE(control, 0);
  host.set_control_text(control, "Walkers");

  auto [count, slots] = saved_members();
  ASSERT_EQ(count, static_cast<int32_t>(c.slots.size()));
  for (size_t i = 0; i < c.slots.size(); ++i)
    EXPECT_EQ(slots[i], c.slots[i] < 0 ? 0 : members[c.slots[i]]) << i;

  // "Refresh" walks the group again: a new member joins at the end.
  kvh::Obj late = make("Late");
  host.add_member(group, late);
  host.press("AmblerAnyObject", "Refresh");
  auto [count2, slots2] = saved_members();
  EXPECT_EQ(count2, count + 1);
  EXPECT_EQ(slots2[c.members + 1], late);
}

INSTANTIATE_TEST_SUITE_P(Member, MemberWalkTest, ::testing::ValuesIn(kMemberCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WalkTest, PerSlotActionSeesTheFirstMemberTwice) {
  // "Group" flattens the foot members with its per-slot action: a foot in
  // the first place is seen (and its keys counted) twice.
  kvh::Obj foot = make("Foot");
  kvh::Obj other = make("Other");
  int32_t group = host.create_group("Walkers");
  host.add_member(group, foot);
  host.add_member(group, other);
  record()->FootL = foot;
  record()->FootR = make("OtherFoot"); // not in the group
  ASSERT_EQ(host.build_panel(inst), 0);
  host.show(inst);
  host.set_call_log(true);
  host.set_control_text(host.find_control("AmblerAnyObject", "Group"), "Walkers");
  auto counts = args_of("fxMotionNumKeys");
  ASSERT_EQ(counts.size(), 2u);
  for (const auto &a : counts) EXPECT_EQ(a[0], id(foot));
}
