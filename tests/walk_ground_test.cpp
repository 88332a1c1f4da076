// Markers at different heights: a flight of stairs up and down, a bumpy
// path.  The swinging foot clears the ground it passes over, a toe leading
// it included, the body follows the markers' heights without dipping below
// the floor, and a planted foot still stands exactly on its marker.
#include <algorithm>

#include "support/walk_scene.h"

namespace {

constexpr int kEntries = 20;

// The ground under a point: the height of the marker nearest to it along
// the ground, as the tread it stands on.
double ground_under(const std::vector<kvh::Vec3> &markers, const kvh::Vec3 &p) {
  double best = 1e300, height = 0;
  for (const kvh::Vec3 &m : markers) {
    double d = std::hypot(m[0] - p[0], m[2] - p[2]);
    if (d < best) best = d, height = m[1];
  }
  return height;
}

struct GroundCase {
  const char *name;
  double (*height)(int entry);
  double jump; // the largest one-frame move of a foot
};

// 0.30 m treads, one marker on each, rising 0.18 m from entry 4 to 13.
double stairs_up(int i) { return 0.18 * std::clamp(i - 3, 0, 10); }
double stairs_down(int i) { return 1.8 - stairs_up(i); }
double bumps(int i) { return i == 0 ? 0.0 : 0.06 * std::sin(i * 2.3); }
double level(int) { return 0.0; }

// Up a flight a foot rises over a few frames of its swing, not in the one
// that lets it go (0.18 in a frame before, level ground 0.09: this walk
// has no lift of its own to share the rise with).
const GroundCase kGrounds[] = {{"StairsUp", stairs_up, 0.15},
                               {"StairsDown", stairs_down, 0.15},
                               {"Bumps", bumps, 0.15},
                               {"Level", level, 0.1}};

class GroundTest : public WalkTest, public ::testing::WithParamInterface<GroundCase> {};

}  // namespace

TEST_P(GroundTest, TheSwingClearsTheGroundUnderIt) {
  auto height = GetParam().height;
  // Along -Z, the way the rig faces, so planted feet face along the walk.
  marker_position = [height](int i) { return kvh::Vec3{i % 2 == 0 ? 0.1 : -0.1, height(i), -0.3 * i}; };
  Rig rig = make_rig(kEntries);
  record()->ATFrames = 24;
  host.set_static(inst, 0, 0.5);
  // The feet 0.1 to either side of the Master at rest, as the rig stands,
  // and a toe 0.18 ahead of each.
  host.set_static(rig.part[1], 0, 0.1);
  host.set_static(rig.part[2], 0, -0.1);
  kvh::Obj toe[2] = {make("ToeProbeL", rig.part[1], {0, 0, -0.18}), make("ToeProbeR", rig.part[2], {0, 0, -0.18})};
  std::vector<kvh::Vec3> markers;
  for (kvh::Obj m : rig.markers) markers.push_back(host.keyed_world_position(m, 0));

  double deepest = 0, master_low = 0, jump = 0;
  kvh::Vec3 last[2];
  for (int f = 0; f <= 230; ++f) {
    evaluate_logged(f);
    auto moves = args_of("MoveTo");
    for (int side = 0; side < 2; ++side) {
      kvh::Vec3 foot = host.world_position(rig.part[1 + side]);
      for (const kvh::Vec3 &p : {foot, host.world_position(toe[side])})
        deepest = std::min(deepest, p[1] - ground_under(markers, p));
      std::optional<double> w = host.fade_weight(rig.part[1 + side]);
      if (!w || *w == 0) {
        kvh::Obj target = std::stoi(moves.at(side)[1]);
        EXPECT_LE(dist(foot, host.keyed_world_position(target, 0)), 1e-9) << f;
      }
      if (f > 0) jump = std::max(jump, dist(foot, last[side]));
      last[side] = foot;
    }
    // The Master walks on the heights of the markers beside it, never below
    // the lowest of those within one and a half treads.
    kvh::Vec3 m = host.world_position(rig.master);
    double low = 1e300;
    for (const kvh::Vec3 &q : markers)
      if (std::fabs(q[2] - m[2]) <= 0.45) low = std::min(low, q[1]);
    master_low = std::min(master_low, m[1] - low);
  }
  RecordProperty("deepest", std::to_string(deepest));
  RecordProperty("largest_foot_move", std::to_string(jump));
  EXPECT_GE(deepest, -0.005);
  EXPECT_GE(master_low, -1e-12);
  EXPECT_LE(jump, GetParam().jump);
}

INSTANTIATE_TEST_SUITE_P(Walk, GroundTest, ::testing::ValuesIn(kGrounds),
                         [](const auto &info) { return std::string(info.param.name); });
