// "Group", "Refresh" and "Record Walk": the member list, the flattened feet,
// the proxy nulls and the key-move copy.
#include <string>
#include <vector>

#include "support/tools_fixture.h"

namespace {

class GroupToolsTest : public ToolsTest {
 protected:
  kvh::Obj m1 = 0, m2 = 0, m3 = 0;
  int32_t group = 0;

  void SetUp() override {
    ToolsTest::SetUp();
    m1 = make("M1");
    m2 = make("M2");
    m3 = make("M3");
    group = host.create_group("Walkers");
    for (kvh::Obj m : {m1, m2, m3}) host.add_member(group, m);
  }

  void group_by(const std::string &name) { host.set_control_text(any("Group"), name); }
  void record() { host.press("AmblerAnyObject", "Record Walk"); }
  size_t count_named(const std::string &name) const {
    size_t n = 0;
    for (kvh::Obj o : host.objects()) n += host.name(o) == name;
    return n;
  }
};

}  // namespace

// The host's answer after the last member decides whether the last member
// gets a proxy: an empty handle gives slots M1 M1 M2 M3 0, the last member
// again gives M1 M1 M2 M3.
TEST_F(GroupToolsTest, RecordWalkProxiesForBothGroupEnds) {
  for (kvh::Host::GroupEnd end : {kvh::Host::GroupEnd::Empty, kvh::Host::GroupEnd::LastMember}) {
    bool empty = end == kvh::Host::GroupEnd::Empty;
    SCOPED_TRACE(empty ? "empty handle" : "last member");
    kvh::Host fresh;
      ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    fresh.set_group_end(end);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    fresh.show(i);
    kvh::Obj a = fresh.create_object("Null", "M1"), b = fresh.create_object("Null", "M2"),
             c = fresh.create_object("Null", "M3");
    int32_t g = fresh.create_group("Walkers");
    for (kvh::Obj m : {a, b, c}) fresh.add_member(g, m);
    fresh.set_control_text(fresh.find_control("AmblerAnyObject", "Group"), "Walkers");
    fresh.press("AmblerAnyObject", "Record Walk");
    kvh::Obj p1 = fresh.find("M1_ProxyNull"), p2 = fresh.find("M2_ProxyNull"), p3 = fresh.find("M3_ProxyNull");
    ASSERT_NE(p1, 0);
    ASSERT_NE(p2, 0);
    EXPECT_EQ(fresh.parent(p1), a);
    EXPECT_EQ(fresh.parent(p2), b);
    if (empty) {
      ASSERT_NE(p3, 0);
      EXPECT_EQ(fresh.parent(p3), c);
    } else {
      EXPECT_EQ(p3, 0);
    }
    EXPECT_EQ(fresh.find("M1_ProxyNull1"), 0); // the first member, in two slots, gets one proxy
    kvh::Obj slider = fresh.find("AmblerAnyObjectSlider");
    ASSERT_NE(slider, 0);
    EXPECT_EQ(fresh.type(slider), "Slider");
    EXPECT_EQ(fresh.channel_name(slider, 0), "StartFoot");
    EXPECT_EQ(fresh.channel_name(slider, 1), "ReleaseFoot");
    EXPECT_EQ(fresh.channel_name(slider, 2), "Walk");
    EXPECT_TRUE(fresh.unexpected_calls().empty());
  }
}

TEST_F(GroupToolsTest, SecondRecordingReusesTheSlider) {
  group_by("Walkers");
  record();
  record();
  EXPECT_EQ(count_named("AmblerAnyObjectSlider"), 1u);
  EXPECT_NE(host.find("M1_ProxyNull1"), 0); // a new set beside the first
}

// The feet among the members keep only vertical motion and rotations, and
// the sideways place of their first key: their stance.
TEST_F(GroupToolsTest, GroupFlattensTheFeet) {
  for (double f : {0.0, 10.0}) {
    host.set_key(m2, f, 0, 1.5 + f);
    host.set_key(m2, f, 1, 0.25 + f);
    host.set_key(m2, f, 2, -3.0 - f);
    host.set_key(m2, f, 3, 0.5);
    host.set_key(m1, f, 0, 4.0);
  }
  host.set_control_obj(any("Start foot"), m2);
  group_by("Walkers");
  ASSERT_EQ(host.key_count(m2), 2);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(host.key_value(m2, k, 0), 1.5);
    EXPECT_EQ(host.key_value(m2, k, 2), 0.0);
    EXPECT_EQ(host.key_value(m2, k, 1), 0.25 + 10.0 * k);
    EXPECT_EQ(host.key_value(m2, k, 3), 0.5);
  }
  EXPECT_EQ(host.key_value(m1, 1, 0), 4.0); // not a foot
  EXPECT_TRUE(host.messages().empty());
}

// A name no group has: the message names it in full, even at the longest
// name the control can hold, and the other two commands stay inert.
TEST_F(GroupToolsTest, UnknownGroupNameIsReportedInFull) {
  std::string longest(199, 'g');
  for (const std::string &name : {std::string("Nobody"), longest}) {
    host.clear_messages();
    group_by(name);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].title, "Error");
    EXPECT_EQ(host.messages()[0].flags, 0x400u);
    EXPECT_EQ(host.messages()[0].text, "Sorry, no group found by the name " + name);
  }
  host.set_call_log(true);
  host.press("AmblerAnyObject", "Refresh");
  record();
  EXPECT_EQ(host.count_calls("fxToolCreate"), 0u);
  EXPECT_EQ(host.count_calls("fxGroupMemberFirst"), 0u);
  // The control shows the name typed.
  host.refresh();
  EXPECT_EQ(host.control(any("Group"))->text_value, longest);
}

TEST_F(GroupToolsTest, RefreshRebuildsFromTheGroupFoundLast) {
  group_by("Walkers");
  kvh::Obj m4 = make("M4");
  host.add_member(group, m4);
  host.press("AmblerAnyObject", "Refresh");
  record();
  EXPECT_NE(host.find("M4_ProxyNull"), 0);
}

// X keys 5, 7, 7 at frames 0, 10, 20 arrive on the proxy as 0, 2, 2 with the
// flat stretch's key marked with curve type 2; the member keeps X 5 in key 0.
TEST_F(GroupToolsTest, KeyMoveCopy) {
  host.set_key(m1, 0, 0, 5.0, kvh::kCurveStep);
  host.set_key(m1, 10, 0, 7.0, kvh::kCurveSpline);
  host.set_key(m1, 20, 0, 7.0, kvh::kCurveSpline);
  host.set_key(m1, 10, 3, 0.75, kvh::kCurveStep);
  host.set_channel_end(m1, 0, kvh::kEndRepeat);
  group_by("Walkers");
  record();

  kvh::Obj proxy = host.find("M1_ProxyNull");
  ASSERT_NE(proxy, 0);
  ASSERT_EQ(host.key_count(proxy), 3);
  const double frames[] = {0, 10, 20}, xs[] = {0, 2, 2};
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(host.key_frame(proxy, k), frames[k]);
    EXPECT_DOUBLE_EQ(host.key_value(proxy, k, 0), xs[k]);
  }
  EXPECT_EQ(host.key_curve(proxy, 0, 0), kvh::kCurveStep);
  EXPECT_EQ(host.key_curve(proxy, 1, 0), kvh::kCurveSpline);
  EXPECT_EQ(host.key_curve(proxy, 2, 0), kvh::kCurveLinear);
  EXPECT_DOUBLE_EQ(host.key_value(proxy, 1, 3), 0.75);
  EXPECT_EQ(host.key_curve(proxy, 1, 3), kvh::kCurveStep);
  EXPECT_EQ(host.channel_end(proxy, 0), kvh::kEndRepeat);

  ASSERT_EQ(host.key_count(m1), 1);
  EXPECT_EQ(host.key_frame(m1, 0), 0.0);
  EXPECT_DOUBLE_EQ(host.key_value(m1, 0, 0), 5.0);
}

// Keys between whole-frame steps of the scene range, or outside it, stay on the member.
TEST_F(GroupToolsTest, KeysOffTheFrameStepsStay) {
  host.set_range(0, 30);
  host.set_key(m1, 10, 0, 7.0);
  host.set_key(m1, 12.5, 0, 9.0);
  host.set_key(m1, 31.0, 0, 9.5);
  group_by("Walkers");
  record();
  kvh::Obj proxy = host.find("M1_ProxyNull");
  ASSERT_NE(proxy, 0);
  std::vector<double> moved, kept;
  for (int32_t k = 0; k < host.key_count(proxy); ++k) moved.push_back(host.key_frame(proxy, k));
  for (int32_t k = 0; k < host.key_count(m1); ++k) kept.push_back(host.key_frame(m1, k));
  EXPECT_EQ(moved, (std::vector<double>{0.0, 10.0}));
  EXPECT_EQ(kept, (std::vector<double>{12.5, 31.0}));
}

TEST_F(GroupToolsTest, ProceduralChannelsGoIntoKeyZero) {
  kvh::Obj p = make("Proc", "Procedural");
  host.add_member(group, p);
  make("Last"); // keep Proc off the last slot
  host.add_member(group, host.find("Last"));
  group_by("Walkers");
  host.set_call_log(true);
  record();
  std::vector<std::string> channels;
  for (auto &a : args_of("fxKeyChannelsSet"))
    if (a[0] == std::to_string(p) && a[1] == "0") channels.push_back(a[2]);
  EXPECT_EQ(channels, (std::vector<std::string>{"0", "1", "2", "12", "13", "14", "15", "16", "17", "18"}));
  host.set_call_log(false);
  host.clear_calls();
}

// Member names of the longest length the host hands out still name their proxies.
TEST_F(GroupToolsTest, LongestMemberNameGetsItsProxy) {
  std::string name(199, 'n');
  kvh::Obj m = make(name);
  host.add_member(group, m);
  host.add_member(group, make("Tail"));
  group_by("Walkers");
  record();
  kvh::Obj proxy = 0;
  for (kvh::Obj c : host.children(m)) proxy = c;
  ASSERT_NE(proxy, 0);
  EXPECT_EQ(host.name(proxy), name + "_ProxyNull");
}
