// "Length", "Cycle steps", "AutoTimingFrame(s)" and "Parent Steps".
#include <string>
#include <vector>

#include "support/tools_fixture.h"

namespace {

// Sets panel controls on a fixture host and checks what the host's hierarchy, keys and call log
// look like afterwards. The parenting tests lay out markers below one root, flip the switch
// through a helper that logs just that change, then compare parents, world places and the restored
// scene. The remaining tests create a second instance and switch between the two to see which
// values are shared and which belong to one instance. Markers collect in a shared list in creation
// order, so they must be made before any check that walks it.
class StepOptionsTest : public ToolsTest {
 protected:
  kvh::Obj footsteps = 0, elsewhere = 0;
  std::vector<kvh::Obj> steps;

  void SetUp() override {
    ToolsTest::SetUp();
    footsteps = make("Footsteps");
    // A nonzero Z on the root makes local and world positions differ, so a marker that lost the
    // root's offset while being re-parented would fail the place check.
    host.set_static(footsteps, 2, 1.0);
    elsewhere = make("Elsewhere");
    host.set_control_obj(rig("Footsteps"), footsteps);
  }

  // S1..Sn below Footsteps, as siblings or chained, at world X = i, Z = 2i.
  void make_steps(int n, bool chained) {
    kvh::Obj parent = footsteps;
    for (int i = 1; i <= n; ++i) {
      kvh::Obj s = make("S" + std::to_string(i));
      // The parent is set before the offsets, which therefore count from that parent. Chained
      // offsets of 1 and 2 add up link by link, so S3 lands at X 3 and Z 6 from the root, just as
      // a sibling given 3 and 6 directly.
      host.set_parent(s, chained ? parent : footsteps);
      host.set_static(s, 0, chained ? 1.0 : i);
      host.set_static(s, 2, chained ? 2.0 : 2.0 * i);
      steps.push_back(s);
      parent = s;
    }
  }

  void switch_parent_steps(int on) {
    // A current object and a selection unlike those expected afterwards, so that expect_restored
    // can tell whether the switch dealt with both.
    host.set_current(elsewhere);
    host.select(footsteps);
    host.set_call_log(true);
    host.set_control_int(rig("Parent Steps"), on);
    host.set_call_log(false);
  }

  // The current object must come back, but the selection ends up empty rather than holding
  // Footsteps again, and neither helper null may remain in the scene.
  void expect_restored() {
    EXPECT_EQ(host.current(), elsewhere);
    EXPECT_TRUE(host.selection().empty());
    EXPECT_EQ(host.find("BufferNull"), 0);
    EXPECT_EQ(host.find("BufferNull2"), 0);
  }

  void expect_world_places() {
    for (size_t i = 0; i < steps.size(); ++i) {
      kvh::Vec3 p = host.keyed_world_position(steps[i], 0.0);
      EXPECT_NEAR(p[0], i + 1.0, 1e-9) << i;
      // The leading 1.0 is the root's own Z: S3 (i = 2) is expected at Z 1 + 2 * 3 = 7.
      EXPECT_NEAR(p[2], 1.0 + 2.0 * (i + 1), 1e-9) << i;
    }
  }
};

}  // namespace

TEST_F(StepOptionsTest, ChainingHangsEachMarkerBelowTheOneBefore) {
  make_steps(4, false);
  switch_parent_steps(1);
  EXPECT_EQ(host.parent(steps[0]), footsteps);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(host.parent(steps[i]), steps[i - 1]) << i;
  // S1 already hangs below Footsteps, which leaves three markers to move at two calls each.
  EXPECT_EQ(host.count_calls("fxExpressionCompute"), 6u);
  expect_world_places();
  expect_restored();
  EXPECT_TRUE(host.messages().empty()); // both commands understood
}

TEST_F(StepOptionsTest, UnchainingHangsEveryMarkerBelowFootstepsInOrder) {
  make_steps(4, true);
  switch_parent_steps(0);
  // The comparison includes order: the children must be listed as S1 to S4, not merely be present.
  EXPECT_EQ(host.children(footsteps), steps);
  expect_world_places();
  expect_restored();
  EXPECT_EQ(host.count_calls("fxObjectDelete"), 2u);
  // Chain again: the same hierarchy as at the start.
  switch_parent_steps(1);
  EXPECT_EQ(chain(footsteps), steps);
  expect_world_places();
  expect_restored();
}

TEST_F(StepOptionsTest, UnchainingSiblingsTouchesOnlyTheFirst) {
  make_steps(3, false);
  switch_parent_steps(0);
  EXPECT_EQ(host.children(footsteps), steps);
  // Two calls amount to a single marker's move, although three siblings are present.
  EXPECT_EQ(host.count_calls("fxExpressionCompute"), 2u);
  expect_restored();
}

TEST_F(StepOptionsTest, NothingToParent) {
  make_steps(1, false);
  switch_parent_steps(1);
  // A lone marker has no predecessor to hang below, so no command is issued.
  EXPECT_EQ(host.count_calls("fxExpressionCompute"), 0u);
  expect_restored();
  steps.clear();
  kvh::Obj empty = make("EmptySteps");
  host.set_control_obj(rig("Footsteps"), empty);
  switch_parent_steps(0);
  EXPECT_EQ(host.count_calls("fxToolCreate"), 0u);
  expect_restored();
  // Without a Footsteps object only the flag changes: current and selection stay.
  host.set_control_obj(rig("Footsteps"), 0);
  switch_parent_steps(1);
  EXPECT_EQ(host.selection(), std::vector<kvh::Obj>{footsteps});
  host.refresh();
  EXPECT_EQ(host.control(rig("Parent Steps"))->int_value, 1);
}

// A change deletes every key of the Master, lowest index first, before the
// value is read; every instance then shows the value last entered.
TEST_F(StepOptionsTest, AutoTimingDeletesTheMastersKeysFirst) {
  kvh::Obj master = make("Master");
  for (double f : {10.0, 20.0, 30.0, 40.0}) host.set_key(master, f, 0, f);
  // Four keys are set above, and the object already counts one of its own.
  ASSERT_EQ(host.key_count(master), 5);
  host.set_control_obj(rig("Master"), master);
  host.set_call_log(true);
  host.set_control_int(rig("AutoTimingFrame"), 30);
  host.set_call_log(false);
  std::vector<std::string> seen;
  for (const kvh::CallRecord &c : host.calls())
    if (c.name == "fxKeyDelete" || c.name == "fxConGetInt") seen.push_back(c.name + "(" + c.args + ")");
  std::string m = std::to_string(master), ctl = std::to_string(rig("AutoTimingFrame"));
  std::vector<std::string> expected;
  for (int k = 0; k < 5; ++k) expected.push_back("fxKeyDelete(" + m + ", " + std::to_string(k) + ", 0)");
  // Five deletions and at least one read must be logged before the indexing below is valid.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 5), expected);
  EXPECT_EQ(seen[5].rfind("fxConGetInt(" + ctl, 0), 0u);
  EXPECT_EQ(host.key_count(master), 1);

  kvh::Obj other = host.create_instance();
  host.show(inst);
  EXPECT_EQ(host.control(any("AutoTimingFrames"))->int_value, 24); // creating resets it
  // Entered through one block on the first instance and read through the other block on the
  // second, so both controls must show one shared value.
  host.set_control_int(any("AutoTimingFrames"), 30);
  host.show(other);
  EXPECT_EQ(host.control(rig("AutoTimingFrame"))->int_value, 30);
}

TEST_F(StepOptionsTest, CycleStepsIsModuleWide) {
  host.set_control_int(rig("Cycle steps"), 6);
  kvh::Obj other = host.create_instance();
  host.show(other);
  EXPECT_EQ(host.control(rig("Cycle steps"))->int_value, 2);
  host.set_control_int(rig("Cycle steps"), 6);
  host.show(inst);
  EXPECT_EQ(host.control(rig("Cycle steps"))->int_value, 6);
}

TEST_F(StepOptionsTest, LengthIsTheInstancesOwn) {
  host.set_control_float(rig("Length"), 1.25);
  kvh::Obj other = host.create_instance();
  host.show(other);
  // The expected value is widened from float because 0.7 has no exact binary form; 1.25 has one
  // and can be compared as written.
  EXPECT_DOUBLE_EQ(host.control(rig("Length"))->float_value, static_cast<double>(0.7f));
  host.show(inst);
  EXPECT_DOUBLE_EQ(host.control(rig("Length"))->float_value, 1.25);
}
