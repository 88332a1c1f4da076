// The tools and the walk together: markers laid out by "Generate" and
// re-parented by "Parent Steps" are walked in the order they were made, and a
// group recorded by "Record Walk" walks over them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/effect_data.h"
#include "support/tools_fixture.h"

namespace {

double distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

class ToolsEndToEndTest : public ToolsTest {
 protected:
  kvh::Obj footsteps = 0, master = 0;

  void SetUp() override {
    ToolsTest::SetUp();
    // Footsteps comes first among the roots, so its markers end where the next root begins.
    footsteps = make("Footsteps");
    master = make("Master");
  }

  EffectData *record() { return static_cast<EffectData *>(host.type_data(inst)); }

  // Marker indices (creation order) that a foot stands on, frame by frame,
  // each listed once when the foot arrives.
  std::vector<int> planted_on(kvh::Obj foot, const std::vector<kvh::Obj> &markers, int frames) {
    std::vector<int> out;
    for (int f = 0; f <= frames; ++f) {
      host.evaluate(f);
      for (size_t i = 0; i < markers.size(); ++i)
        if (distance(host.world_position(foot), host.keyed_world_position(markers[i], 0)) < 1e-9 &&
            (out.empty() || out.back() != static_cast<int>(i)))
          out.push_back(static_cast<int>(i));
    }
    return out;
  }
};

// A complete rig in the record, its feet below the Master, the first walk's
// proxies standing still.
class RigToolsEndToEndTest : public ToolsEndToEndTest {
 protected:
  kvh::Obj part[17] = {};

  void SetUp() override {
    ToolsEndToEndTest::SetUp();
    EffectData *r = record();
    kvh::Obj *fields[17] = {&r->COG,          &r->FootL,         &r->FootR,        &r->BallL,
                            &r->BallR,        &r->ToeL,          &r->ToeR,         &r->Hip,
                            &r->Chest,        &r->UpperArmLeft,  &r->LowerArmLeft, &r->HandLeft,
                            &r->UpperArmRight, &r->LowerArmRight, &r->HandRight,   &r->IKToeLeft,
                            &r->IKToeRight};
    for (int i = 0; i < 17; ++i) {
      part[i] = make("Part" + std::to_string(i));
      *fields[i] = part[i];
      (&r->COGProxy)[i] = make("Proxy" + std::to_string(i));
    }
    host.set_parent(part[1], master);
    host.set_parent(part[2], master);
    host.set_static(part[0], 1, 1.0);  // COG height: stride 0.7
    host.set_static(part[1], 0, 0.1);
    host.set_static(part[2], 0, -0.1);
    r->Master = master;
    r->WalksSlider = make("Walks", "Slider");
    host.set_static(r->WalksSlider, 0, 1.0);
    host.refresh();
    host.set_control_obj(rig("Footsteps"), footsteps);
    host.set_control_int(rig("Direction"), 0);
  }

  struct Track {
    std::vector<kvh::Vec3> master, left, right;
  };
  Track play(int frames) {
    Track t;
    for (int f = 0; f <= frames; ++f) {
      host.evaluate(f);
      t.master.push_back(host.world_position(master));
      t.left.push_back(host.world_position(part[1]));
      t.right.push_back(host.world_position(part[2]));
    }
    return t;
  }
  static void expect_same(const Track &a, const Track &b) {
    ASSERT_EQ(a.master.size(), b.master.size());
    for (size_t f = 0; f < a.master.size(); ++f) {
      EXPECT_LT(distance(a.master[f], b.master[f]), 1e-9) << "frame " << f;
      EXPECT_LT(distance(a.left[f], b.left[f]), 1e-9) << "frame " << f;
      EXPECT_LT(distance(a.right[f], b.right[f]), 1e-9) << "frame " << f;
    }
  }
};

}  // namespace

// The feet step on the generated markers one after the other, the right foot
// on the even ones and the left on the odd ones, and the Master walks on.
TEST_F(RigToolsEndToEndTest, GeneratedMarkersAreWalkedInTheOrderMade) {
  host.set_control_int(rig("Step Amount"), 8);
  host.press("Ambler", "Generate");
  std::vector<kvh::Obj> markers = chain(footsteps);
  ASSERT_EQ(markers.size(), 10u);
  EXPECT_EQ(planted_on(part[2], markers, 120), (std::vector<int>{0, 2, 4, 6, 8}));
  EXPECT_EQ(planted_on(part[1], markers, 120), (std::vector<int>{1, 3, 5, 7, 9}));
  Track t = play(120);
  for (size_t f = 1; f < t.master.size(); ++f) EXPECT_GE(t.master[f][2], t.master[f - 1][2] - 1e-12) << f;
  EXPECT_GT(t.master.back()[2], 5.5);
}

// Unchaining and chaining again keeps every marker where it stands and in its
// order, so the walk over them is the same.
TEST_F(RigToolsEndToEndTest, ParentStepsLeavesTheWalkAsItWas) {
  host.set_control_int(rig("Step Amount"), 6);
  host.press("Ambler", "Generate");
  std::vector<kvh::Obj> markers = chain(footsteps);
  Track chained = play(100);
  host.set_control_int(rig("Parent Steps"), 0);
  EXPECT_EQ(host.children(footsteps), markers);
  expect_same(play(100), chained);
  host.set_control_int(rig("Parent Steps"), 1);
  EXPECT_EQ(chain(footsteps), markers);
  expect_same(play(100), chained);
}

// Two members with keyed motion and two feet in a group: after "Group" and
// "Record Walk" the members walk over markers from "Generate".  At "Walk" 0
// they play their own animation, at 1 their recorded cycle, timed by the
// steps (one cycle per two steps, 24 frames at the default timing after the
// first), and in
// between the fade mixes the two.
TEST_F(ToolsEndToEndTest, RecordedGroupWalksOverGeneratedMarkers) {
  kvh::Obj body = make("Body"), lf = make("LF"), rf = make("RF"), m1 = make("M1"), m2 = make("M2");
  host.set_static(body, 1, 1.0);
  host.set_static(lf, 0, 0.1);
  host.set_static(rf, 0, -0.1);
  host.set_parent(lf, master);
  host.set_parent(rf, master);
  host.set_key(m1, 10, 0, 7.0);
  host.set_key(m1, 20, 0, 5.0);
  host.set_key(m1, 0, 0, 5.0);
  host.set_key(m2, 0, 1, 1.0);
  host.set_key(m2, 10, 1, 2.0);
  host.set_key(m2, 20, 1, 1.0);
  std::vector<double> own1, own2;
  for (int f = 0; f <= 72; ++f) {
    own1.push_back(host.keyed_value(m1, 0, f));
    own2.push_back(host.keyed_value(m2, 1, f));
  }
  int32_t g = host.create_group("Walkers");
  for (kvh::Obj m : {m1, m2, lf, rf}) host.add_member(g, m);

  host.set_control_obj(any("Master"), master);
  host.set_control_obj(any("COG"), body);
  host.set_control_obj(any("Start foot"), lf);
  host.set_control_obj(any("Scnd foot"), rf);
  host.set_control_obj(any("Footsteps"), footsteps);
  host.set_control_int(any("Direction"), 0);
  host.set_control_int(any("StepAmount"), 6);
  host.press("AmblerAnyObject", "Generate");
  std::vector<kvh::Obj> markers = chain(footsteps);
  ASSERT_EQ(markers.size(), 8u);
  host.set_control_text(any("Group"), "Walkers");
  host.press("AmblerAnyObject", "Record Walk");
  kvh::Obj slider = host.find("AmblerAnyObjectSlider");
  ASSERT_NE(slider, 0);
  ASSERT_EQ(host.key_count(m1), 1); // the motion now lives on the proxies

  auto play = [&](double walk, std::vector<double> &x1, std::vector<double> &y2) {
    host.set_static(slider, 2, walk);
    for (int f = 0; f <= 72; ++f) {
      host.evaluate(f);
      x1.push_back(host.evaluated(m1, 0));
      y2.push_back(host.evaluated(m2, 1));
    }
  };
  std::vector<double> x0, y0, x1, y1, xh, yh;
  play(0.0, x0, y0);
  play(1.0, x1, y1);
  play(0.5, xh, yh);
  for (int f = 0; f <= 72; ++f) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(x0[f], own1[f], 1e-9);
    EXPECT_NEAR(y0[f], own2[f], 1e-9);
    EXPECT_NEAR(xh[f], (x0[f] + x1[f]) / 2, 1e-9);
    EXPECT_NEAR(yh[f], (y0[f] + y1[f]) / 2, 1e-9);
    if (f >= 25 && f + 24 <= 68) { // the first stride counts a frame more
      EXPECT_NEAR(x1[f + 24], x1[f], 1e-6);
      EXPECT_NEAR(y1[f + 24], y1[f], 1e-6);
    }
  }
  // Each cycle runs through the whole recording: from the frame-0 place to the peak.
  EXPECT_NEAR(*std::max_element(x1.begin() + 25, x1.begin() + 49), 7.0, 0.05);
  EXPECT_NEAR(*std::min_element(x1.begin() + 25, x1.begin() + 49), 5.0, 0.05);
  EXPECT_NEAR(*std::max_element(y1.begin() + 25, y1.begin() + 49), 2.0, 0.05);
  // Its own animation ended at frame 20; the recorded walk goes on.
  EXPECT_NEAR(x0[36], 5.0, 1e-9);
  EXPECT_GT(x1[36], 6.0);
  // The feet stand on the generated markers in turn.
  EXPECT_EQ(planted_on(rf, markers, 72), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(planted_on(lf, markers, 72), (std::vector<int>{1, 3, 5}));
}
