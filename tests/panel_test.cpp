// The two control blocks: layout, the handle table and the value bindings.
#include <cmath>
#include <string>
#include <vector>

#include "support/tools_fixture.h"

namespace {

// Compares the controls the plugin builds with two tables, then drives them to see which values
// the two blocks share. A table has one row per control, and expect_block() walks a block and its
// table side by side. The fixture's host already has both blocks and one instance; rig() and any()
// give a control's handle by its label in the first or second block. A changed control writes to
// the shown instance's record, and refresh() or show() fills the controls from it again.
struct Expected {
  const char *label;
  const char *kind;
  // Holds 0 in the DragFloat, DragInt and Bool rows, where expect_block() does not compare it.
  int32_t width;
  // Compared for DragFloat and DragInt only.
  double low, high, step;
  int32_t x, y;
  // 1 in all rows but "Refresh" and "Record Walk", which expect 0.
  int64_t arg;
};

// Rows follow creation order, not the place on the panel: Hip is at the top of the right column
// but comes after Direction. A control created in the middle needs its row at the same position
// here, or all later rows are compared with the wrong control.
const std::vector<Expected> RigLayout = {
    {"Master", "ObjectPopup", 180, 0, 0, 0, 60, 10, 1},
    {"COG", "ObjectPopup", 180, 0, 0, 0, 60, 30, 1},
    {"FootL", "ObjectPopup", 180, 0, 0, 0, 60, 50, 1},
    {"BallL", "ObjectPopup", 180, 0, 0, 0, 60, 70, 1},
    {"FKToeL", "ObjectPopup", 180, 0, 0, 0, 60, 90, 1},
    {"FootR", "ObjectPopup", 180, 0, 0, 0, 330, 50, 1},
    {"BallR", "ObjectPopup", 180, 0, 0, 0, 330, 70, 1},
    {"FKToeR", "ObjectPopup", 180, 0, 0, 0, 330, 90, 1},
    {"Footsteps", "ObjectPopup", 180, 0, 0, 0, 60, 190, 1},
    {"Direction", "Choice", 85, 0, 0, 0, 60, 210, 1},
    {"Hip", "ObjectPopup", 180, 0, 0, 0, 330, 10, 1},
    {"Chest", "ObjectPopup", 180, 0, 0, 0, 330, 30, 1},
    {"UpperArmL", "ObjectPopup", 180, 0, 0, 0, 60, 130, 1},
    {"LowerArmL", "ObjectPopup", 180, 0, 0, 0, 60, 150, 1},
    {"HandL", "ObjectPopup", 180, 0, 0, 0, 60, 170, 1},
    {"UpperArmR", "ObjectPopup", 180, 0, 0, 0, 330, 130, 1},
    {"LowerArmR", "ObjectPopup", 180, 0, 0, 0, 330, 150, 1},
    {"HandR", "ObjectPopup", 180, 0, 0, 0, 330, 170, 1},
    {"IKToeL", "ObjectPopup", 180, 0, 0, 0, 60, 110, 1},
    {"IKToeR", "ObjectPopup", 180, 0, 0, 0, 330, 110, 1},
    {"Multiply Low", "DragFloat", 0, -10.0, 100.0, 0.1, 330, 190, 1},
    {"Step Width", "DragFloat", 0, -5.0, 5.0, 0.05, 330, 210, 1},
    {"Step Amount", "DragInt", 0, 5, 10000, 1, 346, 230, 1},
    {"Generate", "Button", 90, 0, 0, 0, 420, 230, 1},
    {"Add Walk", "Button", 180, 0, 0, 0, 60, 230, 1},
    {"AutoSetup", "Button", 180, 0, 0, 0, 60, 250, 1},
    {"Length", "DragFloat", 0, -2.0, 2.0, 0.05, 448, 210, 1},
    {"AutoTimingFrame", "DragInt", 0, 0, 0, 1, 346, 250, 1},
    {"Cycle steps", "DragInt", 0, 2, 1000, 2, 464, 190, 1},
    {"Parent Steps", "Bool", 0, 0, 0, 0, 420, 250, 1},
};

const std::vector<Expected> AnyObjectLayout = {
    {"Master", "ObjectPopup", 190, 0, 0, 0, 60, 10, 1},
    {"COG", "ObjectPopup", 190, 0, 0, 0, 60, 30, 1},
    {"Start foot", "ObjectPopup", 190, 0, 0, 0, 60, 50, 1},
    {"Scnd foot", "ObjectPopup", 190, 0, 0, 0, 60, 70, 1},
    {"Group", "String", 120, 0, 0, 0, 60, 110, 1},
    {"Refresh", "Button", 70, 0, 0, 0, 180, 110, 0},
    {"Footsteps", "ObjectPopup", 190, 0, 0, 0, 60, 90, 1},
    {"Direction", "Choice", 90, 0, 0, 0, 60, 130, 1},
    {"StepWidth", "DragFloat", 0, -1.0, 1.0, 0.05, 90, 170, 1},
    {"StepAmount", "DragInt", 0, 0, 10000, 1, 105, 190, 1},
    {"Generate", "Button", 90, 0, 0, 0, 160, 170, 1},
    {"Record Walk", "Button", 190, 0, 0, 0, 60, 150, 0},
    {"AutoTimingFrames", "DragInt", 0, 0, 0, 1, 105, 210, 1},
};

using PanelTest = ToolsTest;

// Returns void because ASSERT_* needs that. A failed ASSERT leaves only this helper, so the test
// still goes on to the next block. The size check comes first and keeps the index into
// block.controls in range.
void expect_block(const kvh::Host &host, const kvh::Block &block, const std::vector<Expected> &layout) {
  ASSERT_EQ(block.controls.size(), layout.size()) << block.title;
  for (size_t i = 0; i < layout.size(); ++i) {
    const Expected &e = layout[i];
    const kvh::Control *c = host.control(block.controls[i]);
    ASSERT_NE(c, nullptr);
    SCOPED_TRACE(block.title + " / " + e.label);
    EXPECT_EQ(c->label, e.label);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->arg, e.arg);
    EXPECT_EQ(c->x, e.x);
    EXPECT_EQ(c->y, e.y);
    EXPECT_NE(c->callback, nullptr);
    if (c->kind == "DragFloat" || c->kind == "DragInt") {
      EXPECT_DOUBLE_EQ(c->low, e.low);
      EXPECT_DOUBLE_EQ(c->high, e.high);
      EXPECT_DOUBLE_EQ(c->step, e.step);
    }
    if (c->kind != "DragFloat" && c->kind != "DragInt" && c->kind != "Bool") {
      EXPECT_EQ(c->width, e.width);
    }
    if (c->kind == "Choice") {
      EXPECT_EQ(c->rows, 10);
      // Direction stores the index of the item, 0 or 1, and that number is what a scene saves.
      // Swapping the items would turn the direction of saved scenes around.
      EXPECT_EQ(c->items, (std::vector<std::string>{"Positive Z", "Negative Z"}));
    }
  }
}

}  // namespace

TEST_F(PanelTest, BlocksHoldTheirControlsInCreationOrderAndPlace) {
  ASSERT_EQ(host.blocks().size(), 2u);
  EXPECT_EQ(host.blocks()[0].title, "Ambler");
  EXPECT_EQ(host.blocks()[1].title, "AmblerAnyObject");
  expect_block(host, host.blocks()[0], RigLayout);
  expect_block(host, host.blocks()[1], AnyObjectLayout);

  int32_t rig_block = host.blocks()[0].handle, any_block = host.blocks()[1].handle;
  std::vector<std::pair<std::string, int32_t>> modes = {
      {"Animate", rig_block}, {"Animate", any_block}, {"Setup", rig_block}, {"Setup", any_block}};
  EXPECT_EQ(host.block_settings(), modes);
}

TEST_F(PanelTest, OtherSubCodesBuildNothing) {
  // Needs a host of its own, since the fixture's host already has both blocks.
  kvh::Host other;
  ASSERT_EQ(other.load(plugin_path()).result, 0);
  kvh::Obj i = other.create_instance();
  EXPECT_EQ(other.send(KV_MSG_PANEL, 2, i), 0);
  EXPECT_TRUE(other.blocks().empty());
}

// Shared popups, Direction, StepWidth, StepAmount and AutoTimingFrames: the
// popups of the second block have callbacks of their own, the rest share.
TEST_F(PanelTest, SecondBlockCallbacks) {
  auto cb = [&](int32_t handle) { return host.control(handle)->callback; };
  EXPECT_NE(cb(any("Master")), cb(rig("Master")));
  EXPECT_NE(cb(any("Start foot")), cb(rig("FootL")));
  EXPECT_NE(cb(any("Footsteps")), cb(rig("Footsteps")));
  EXPECT_EQ(cb(any("Direction")), cb(rig("Direction")));
  EXPECT_EQ(cb(any("StepWidth")), cb(rig("Step Width")));
  EXPECT_EQ(cb(any("StepAmount")), cb(rig("Step Amount")));
  EXPECT_EQ(cb(any("AutoTimingFrames")), cb(rig("AutoTimingFrame")));
  EXPECT_NE(cb(any("Generate")), cb(rig("Generate")));
}

TEST_F(PanelTest, FieldBoundTwiceIsSeenFromBothBlocks) {
  kvh::Obj a = make("FootA"), b = make("FootB");
  host.set_control_obj(any("Start foot"), a);
  host.refresh();
  EXPECT_EQ(host.control(rig("FootL"))->obj_value, a);
  host.set_control_obj(rig("FootL"), b);
  host.refresh();
  EXPECT_EQ(host.control(any("Start foot"))->obj_value, b);

  // 0.25 lies within both drag ranges, -1 to 1 here and -5 to 5 in the rig block, and is exact as
  // a float, so it comes back unchanged.
  host.set_control_float(any("StepWidth"), 0.25);
  host.refresh();
  EXPECT_DOUBLE_EQ(host.control(rig("Step Width"))->float_value, 0.25);
}

TEST_F(PanelTest, DirectionIsTheItemIndex) {
  host.set_control_int(rig("Direction"), 0);
  host.refresh();
  EXPECT_EQ(host.control(any("Direction"))->int_value, 0);
  // A new instance starts at "Negative Z".
  kvh::Obj second = host.create_instance();
  // The second instance puts its own 1 into the same control. Going back must give 0 again, which
  // shows that the choice is kept per instance and not in the control.
  host.show(second);
  EXPECT_EQ(host.control(rig("Direction"))->int_value, 1);
  host.show(inst);
  EXPECT_EQ(host.control(rig("Direction"))->int_value, 0);
}

TEST_F(PanelTest, FloatDragStoresA32BitFloat) {
  host.set_control_float(rig("Multiply Low"), 0.1);
  // The detour over a second instance makes the host fill the control from the record again.
  // Without it the control could still hold the double 0.1 that was just set.
  kvh::Obj second = host.create_instance();
  host.show(second);
  EXPECT_DOUBLE_EQ(host.control(rig("Multiply Low"))->float_value, 3.0);
  host.show(inst);
  // 0.1f widened to double is about 0.1000000015, so an exact comparison tells it from 0.1.
  EXPECT_EQ(host.control(rig("Multiply Low"))->float_value, static_cast<double>(0.1f));
}

// The roles shared by both blocks hold the second block's controls: the
// auto-setup reads the Master and shows COG and the feet there, and shows Hip
// in the rig block.
TEST_F(PanelTest, SharedRolesHoldTheSecondBlocksControls) {
  kvh::Obj master = make("Bob_Master");
  make("Bob_Root");
  host.set_control_obj(rig("Master"), master);
  // Logging starts after the Master is set, so the first fxConGetObj in the log comes from the
  // button.
  host.set_call_log(true);
  host.press("Ambler", "AutoSetup");
  auto gets = args_of("fxConGetObj");
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets[0][0], std::to_string(any("Master")));
  // The control each lookup's result is shown in: the first fxConSetObj after each fxObjectFind.
  std::vector<std::string> targets;
  // Pairs a lookup with the control it fills: a set call counts only if a find came since the last
  // counted one. The sequence find, find, set A, set B, find, set C gives A and C.
  bool found = false;
  for (const kvh::CallRecord &call : host.calls()) {
    if (call.name == "fxObjectFind") found = true;
    if (call.name == "fxConSetObj" && found) {
      targets.push_back(call.args.substr(0, call.args.find(',')));
      found = false;
    }
  }
  ASSERT_GE(targets.size(), 17u);
  EXPECT_EQ(targets[0], std::to_string(any("COG")));
  EXPECT_EQ(targets[1], std::to_string(any("Start foot")));
  EXPECT_EQ(targets[2], std::to_string(any("Scnd foot")));
  EXPECT_EQ(targets[3], std::to_string(rig("BallL")));
  EXPECT_EQ(targets[15], std::to_string(rig("Hip")));
}

// Without a record nothing reads or writes a control, except the timing
// controls' refresh, which shows the module-wide value.
TEST_F(PanelTest, NoRecordNoBinding) {
  // Made as a plain scene object and not by create_instance(), so it carries no record.
  kvh::Obj plain = make("NotAnInstance");
  host.set_call_log(true);
  for (const kvh::Block &block : host.blocks())
    for (int32_t handle : block.controls) {
      const kvh::Control *c = host.control(handle);
      if (c->label == "Add Walk") continue; // the walk import's own

      c->callback(handle, plain, nullptr, KV_EVENT_CHANGE);
      c->callback(handle, plain, nullptr, KV_EVENT_REFRESH);
    }
  std::vector<std::string> names;
  // A callback has to ask for the record to learn that there is none, so these calls are expected
  // and left out.
  for (const kvh::CallRecord &call : host.calls())
    if (call.name != "fxObjectGetTypeData") names.push_back(call.name);
  // One call from the refresh of "AutoTimingFrame" and one from "AutoTimingFrames"; the change
  // event must add none.
  EXPECT_EQ(names, (std::vector<std::string>{"fxConSetInt", "fxConSetInt"}));
  EXPECT_TRUE(host.messages().empty());
}
