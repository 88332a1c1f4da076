// A rig walking a curved row of 25 marker entries for 360 frames: what the
// animator sees.  Planted feet do not slide, the Master travels between the
// feet facing its way, any frame can be reached directly, and after the last
// marker the walk stands on the last two with both feet down.
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>

#include "support/walk_scene.h"

namespace {

constexpr int kEntries = 25;
constexpr int kFrames = 360;

// Steps of 0.35 along an arc of radius 6 that turns from +Z toward +X; left
// entries (even) 0.1 to one side, right entries to the other.
kvh::Vec3 arc_marker(int i) {
  double theta = i * 0.35 / 6.0;
  double side = i % 2 == 0 ? 0.1 : -0.1;
  return {6.0 * (1 - std::cos(theta)) + side * std::cos(theta), 0.0,
          6.0 * std::sin(theta) - side * std::sin(theta)};
}

struct Pose {
  kvh::Vec3 master, left, right;
  double heading = 0;
  kvh::Obj left_target = 0, right_target = 0;
  std::optional<double> left_weight, right_weight;
  double cycle = 0;
  std::vector<double> cog;
};

class EndToEndTest : public WalkTest {
 protected:
  Rig rig;
  std::map<kvh::Obj, kvh::Vec3> marker_world;

  void SetUp() override {
    WalkTest::SetUp();
    marker_position = arc_marker;
    rig = make_rig(kEntries);
    host.set_static(rig.proxy[0], 1, -0.05); // a lowered body: the dip takes part
    for (kvh::Obj m : rig.markers) marker_world[m] = host.keyed_world_position(m, 0);
  }

  Pose at(double frame) {
    evaluate_logged(frame);
    Pose p;
    p.master = host.world_position(rig.master);
    p.left = host.world_position(rig.part[1]);
    p.right = host.world_position(rig.part[2]);
    p.heading = host.evaluated(rig.master, 3);
    auto moves = args_of("MoveTo");
    p.left_target = std::stoi(moves.at(0)[1]);
    p.right_target = std::stoi(moves.at(1)[1]);
    p.left_weight = host.fade_weight(rig.part[1]);
    p.right_weight = host.fade_weight(rig.part[2]);
    p.cycle = std::stod(args_of("CycleParam").at(0)[2]);
    p.cog = host.evaluated_channels(rig.part[0]);
    return p;
  }
};

}  // namespace

TEST_F(EndToEndTest, WalksTheRowAsAnAnimatorExpects) {
  std::vector<Pose> run;
  for (int f = 0; f <= kFrames; ++f) run.push_back(at(f));

  // Foot skate: a foot with fade weight 0 stands exactly on its marker.
  double slide = 0;
  int planted = 0;
  for (const Pose &p : run) {
    if (p.left_weight && *p.left_weight == 0) {
      slide = std::max(slide, dist(p.left, marker_world[p.left_target]));
      ++planted;
    }
    if (p.right_weight && *p.right_weight == 0) {
      slide = std::max(slide, dist(p.right, marker_world[p.right_target]));
      ++planted;
    }
  }
  std::printf("largest slide of a planted foot over %d frames (%d planted): %.3g\n", kFrames, planted,
              slide);
  RecordProperty("largest_slide", std::to_string(slide));
  EXPECT_GT(planted, kFrames / 2);
  EXPECT_LE(slide, 1e-9);

  // The Master walks between the feet's markers and faces where it goes.
  int walked = 0;
  for (int f = 0; f + 1 < static_cast<int>(run.size()); ++f) {
    const Pose &p = run[f];
    kvh::Vec3 l = marker_world[p.left_target], r = marker_world[p.right_target];
    kvh::Vec3 mid = {(l[0] + r[0]) / 2, (l[1] + r[1]) / 2, (l[2] + r[2]) / 2};
    EXPECT_LE(dist(p.master, mid), dist(l, r) / 2 + 1e-9) << f;
    double dx = run[f + 1].master[0] - p.master[0], dz = run[f + 1].master[2] - p.master[2];
    double len = std::hypot(dx, dz);
    if (len < 1e-6) continue;
    ++walked;
    double fx = -std::sin(p.heading), fz = -std::cos(p.heading); // heading 0 faces -Z
    EXPECT_GT((fx * dx + fz * dz) / len, 0.98) << f;
  }
  EXPECT_GT(walked, 200);

  // Scrubbing backwards and jumping give the pose of playing forward.
  for (int f : {300, 120, 119, 64, 1, 0, 250, 24, 23, 200}) {
    Pose p = at(f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.master[i], run[f].master[i]) << f;
      EXPECT_EQ(p.left[i], run[f].left[i]) << f;
      EXPECT_EQ(p.right[i], run[f].right[i]) << f;
    }
    EXPECT_EQ(p.heading, run[f].heading) << f;
    EXPECT_EQ(p.cog, run[f].cog) << f;
  }

  // Every entry is stepped on, and after the last (11.5 strides, by frame 277)
  // the walk stands: left foot on entry 24, right on 23, both planted, the
  // Master between them.
  std::set<kvh::Obj> stepped;
  for (const Pose &p : run) {
    if (!p.left_weight || *p.left_weight == 0) stepped.insert(p.left_target);
    if (!p.right_weight || *p.right_weight == 0) stepped.insert(p.right_target);
  }
  EXPECT_EQ(stepped.size(), static_cast<size_t>(kEntries));
  kvh::Vec3 l = marker_world[rig.markers[24]], r = marker_world[rig.markers[23]];
  for (int f = 277; f <= kFrames; ++f) {
    EXPECT_EQ(run[f].cycle, 0.5) << f;
    EXPECT_EQ(run[f].left_target, rig.markers[24]) << f;
    EXPECT_EQ(run[f].right_target, rig.markers[23]) << f;
    EXPECT_EQ(run[f].left_weight, 0.0) << f;
    EXPECT_EQ(run[f].right_weight, 0.0) << f;
    EXPECT_LE(dist(run[f].left, l), 1e-12) << f;
    EXPECT_LE(dist(run[f].right, r), 1e-12) << f;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(run[f].master[i], (l[i] + r[i]) / 2, 1e-12) << f;
    // still facing the way it came in
    EXPECT_NEAR(run[f].heading, run[274].heading, 0.5 * std::numbers::pi / 180) << f;
  }
}
