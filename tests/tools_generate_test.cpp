// "Generate" in both blocks: the chained markers and their offsets.
#include <string>
#include <vector>

#include "support/tools_fixture.h"

namespace {

struct Offset {
  double x, z;
};

class FootstepGenerateTest : public ToolsTest {
 protected:
  kvh::Obj footsteps = 0, cog = 0, left = 0, right = 0;

  void SetUp() override {
    ToolsTest::SetUp();
    footsteps = make("Footsteps");
    cog = make("COG");
    left = make("LeftFoot");
    right = make("RightFoot");
  }

  void place(double left_x, double right_x, double cog_y) {
    host.set_static(left, 0, left_x);
    host.set_static(right, 0, right_x);
    host.set_static(cog, 1, cog_y);
  }

  void expect_markers(const std::vector<Offset> &expected) {
    std::vector<kvh::Obj> markers = chain(footsteps);
    ASSERT_EQ(markers.size(), expected.size());
    EXPECT_EQ(host.children(footsteps).size(), 1u);
    for (size_t i = 0; i < markers.size(); ++i) {
      SCOPED_TRACE("marker " + std::to_string(i));
      kvh::Obj m = markers[i];
      EXPECT_EQ(host.name(m).rfind("FootStep", 0), 0u);
      EXPECT_NEAR(host.static_value(m, 0), expected[i].x, 1e-6);
      EXPECT_NEAR(host.static_value(m, 2), expected[i].z, 1e-6);
      EXPECT_EQ(host.static_value(m, 1), 0.0);
      ASSERT_EQ(host.key_count(m), 1);
      EXPECT_EQ(host.key_frame(m, 0), 0.0);
      EXPECT_NEAR(host.key_value(m, 0, 0), expected[i].x, 1e-6);
      EXPECT_NEAR(host.key_value(m, 0, 2), expected[i].z, 1e-6);
      EXPECT_TRUE(host.children(m).size() <= 1);
    }
  }
};

}  // namespace

struct RigCase {
  const char *name;
  int direction;
  int step_amount;
  std::vector<Offset> markers;
};

// The Ambler block: R / 2, then L, R, ... times Step Width, each from the
// marker before.  The Master faces its travel (-Z at heading 0, its left
// at +X), so walking "Positive Z" its stance is turned round: the sideways
// offsets change sign, or the feet cross over at every step.
TEST_F(FootstepGenerateTest, RigBlockFromTheRecord) {
  const std::vector<RigCase> cases = {
      {"positive, turned round", 0, 2, {{0.05, 0.7}, {-0.1, 0.7}, {0.1, 0.7}, {-0.1, 0.7}}},
      {"negative", 1, 2, {{-0.05, -0.7}, {0.1, -0.7}, {-0.1, -0.7}, {0.1, -0.7}}},
      {"default amount", 1, 0, {{-0.05, -0.7}, {0.1, -0.7}}},
      {"negative amount", 0, -3, {{0.05, 0.7}}},
  };
  place(0.1, -0.1, 1.0);
  host.set_control_obj(rig("COG"), cog);
  host.set_control_obj(rig("FootL"), left);
  host.set_control_obj(rig("FootR"), right);
  for (const RigCase &c : cases) {
    SCOPED_TRACE(c.name);
    kvh::Obj root = make(std::string("Steps_") + c.name);
    footsteps = root;
    host.set_control_obj(rig("Footsteps"), root);
    host.set_control_int(rig("Direction"), c.direction);
    host.set_control_int(rig("Step Amount"), c.step_amount);
    EXPECT_EQ(host.press("Ambler", "Generate"), 0);
    expect_markers(c.markers);
  }
}

TEST_F(FootstepGenerateTest, RigBlockWorldPositionsAndFactors) {
  place(0.1, -0.1, 1.0);
  host.set_control_obj(rig("COG"), cog);
  host.set_control_obj(rig("FootL"), left);
  host.set_control_obj(rig("FootR"), right);
  host.set_control_obj(rig("Footsteps"), footsteps);
  host.set_control_int(rig("Direction"), 0);
  host.set_control_int(rig("Step Amount"), 2);
  host.set_control_float(rig("Length"), 0.5);
  host.set_control_float(rig("Step Width"), 2.0);
  host.press("Ambler", "Generate");
  std::vector<kvh::Obj> markers = chain(footsteps);
  ASSERT_EQ(markers.size(), 4u);
  const double xs[] = {0.1, -0.1, 0.1, -0.1}, zs[] = {0.5, 1.0, 1.5, 2.0};
  for (size_t i = 0; i < 4; ++i) {
    kvh::Vec3 p = host.keyed_world_position(markers[i], 0.0);
    EXPECT_NEAR(p[0], xs[i], 1e-6);
    EXPECT_NEAR(p[2], zs[i], 1e-6);
  }
  // A second press builds a second chain beside the first.
  host.press("Ambler", "Generate");
  EXPECT_EQ(host.children(footsteps).size(), 2u);
}

TEST_F(FootstepGenerateTest, CogBelowItsParentGivesANegativeStride) {
  place(0.1, -0.1, -1.0);
  host.set_control_obj(rig("COG"), cog);
  host.set_control_obj(rig("FootL"), left);
  host.set_control_obj(rig("FootR"), right);
  host.set_control_obj(rig("Footsteps"), footsteps);
  host.set_control_int(rig("Direction"), 0);
  host.press("Ambler", "Generate");
  expect_markers({{0.05, -0.7}, {-0.1, -0.7}});
}

// The second block reads its own controls and the record's Direction and
// Footsteps; its stride factor is 0.9.  Each marker steps across from the
// other foot's spot by the distance between the two feet (times StepWidth),
// so with Footsteps at the start foot's first spot the start foot's markers
// stay on its own line and the second foot's on its own: the group keeps
// its stance, turned round with the Master for "Positive Z" (the Master
// faces -Z at heading 0, its left at +X).  The feet's offsets from the
// Master taken as the steps laid a wide stance (0.5 apart) at half its
// width, the start foot's markers on the centre line.
TEST_F(FootstepGenerateTest, AnyObjectBlockKeepsTheGroupsStance) {
  struct Case {
    const char *name;
    int direction;
    double start_x, second_x;
    float step_width;
    double across; // the second foot's line, from the start foot's
  } cases[] = {
      {"narrow, half width", 1, 0.2, -0.2, 0.5f, -0.2},
      {"wide stance", 1, 0.25, -0.25, 1.0f, -0.5},
      {"lopsided feet", 1, 0.3, -0.1, 1.0f, -0.4},
      {"positive Z, turned round", 0, 0.25, -0.25, 1.0f, 0.5},
      {"one line", 1, 0.25, -0.25, 0.0f, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (kvh::Obj m : host.children(footsteps)) host.set_parent(m, 0);
    place(c.start_x, c.second_x, 2.0);
    host.set_control_obj(any("COG"), cog);
    host.set_control_obj(any("Start foot"), left);
    host.set_control_obj(any("Scnd foot"), right);
    host.set_control_obj(any("Footsteps"), footsteps);
    host.set_control_int(any("Direction"), c.direction);
    host.set_control_float(any("StepWidth"), c.step_width);
    host.set_control_int(any("StepAmount"), 2);
    host.set_control_float(rig("Length"), 1.5); // not used by this block
    EXPECT_EQ(host.press("AmblerAnyObject", "Generate"), 0);
    double stride = c.direction == 1 ? -1.8 : 1.8;
    expect_markers({{c.across, stride}, {-c.across, stride}, {c.across, stride}, {-c.across, stride}});
  }
}

TEST_F(FootstepGenerateTest, OnlyThePressGenerates) {
  host.set_control_obj(rig("Footsteps"), footsteps);
  const kvh::Control *c = host.control(rig("Generate"));
  c->callback(rig("Generate"), inst, nullptr, KV_EVENT_REFRESH);
  c = host.control(any("Generate"));
  c->callback(any("Generate"), inst, nullptr, KV_EVENT_REFRESH);
  EXPECT_TRUE(host.children(footsteps).empty());
}
