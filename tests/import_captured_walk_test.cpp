// The walk converted from the motion-capture recording (examples/walks/
// CapturedWalk.txt) drives a character built in code, alone and blended with
// a sample walk, as an animator would judge it: planted feet that do not
// slide, each foot lifting in its swing, the body's height within what the
// recording holds, and no one-frame jump; and the demo's character, with the
// measures the sample walks pass.
#include <cmath>
#include <fstream>
#include <sstream>

#include "data/effect_data.h"
#include "file_dialog.h"
#include "sample_walks.h"
#include "scene_file.h"
#include "support/demo_walk.h"
#include "support/tools_fixture.h"

namespace {

#if defined(_WIN32)
const std::filesystem::path kWalks = std::filesystem::path("Z:" AMBLER_SOURCE_DIR) / "examples" / "walks";
#else
const std::filesystem::path kWalks = std::filesystem::path(AMBLER_SOURCE_DIR) / "examples" / "walks";
#endif


struct Sample {
  kvh::Vec3 foot[2];
  std::optional<double> weight[2];
  std::vector<double> cog;
};

// The root's rest height and its lowest and highest keyed height in a walk file.
struct RootHeights {
  double rest = 0, low = 1e300, high = -1e300;
};
RootHeights root_heights(const std::string &text) {
  kvh::Host scene;
  std::string error;
  RootHeights r;
  if (!kvh::read_scene_text(scene, text, &error)) return r;
  kvh::Obj root = scene.find("Character_Root");
  r.rest = scene.static_value(root, 1);
  for (int k = 0; k < scene.key_count(root); ++k) {
    double y = scene.key_value(root, k, 1);
    r.low = std::min(r.low, y);
    r.high = std::max(r.high, y);
  }
  return r;
}

class CapturedWalkTest : public ToolsTest {
 public:
  std::string captured;
  EffectData *r = nullptr;

  void SetUp() override {
    ToolsTest::SetUp();
    kvh::dialog_reset();
    std::ifstream in(kWalks / "CapturedWalk.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    captured = text.str();
  }
  void TearDown() override {
    kvh::dialog_reset();
    ToolsTest::TearDown();
  }

  // "Hero": the COG 1.0 above the feet, facing -Z, set up and given markers by the panel.
  void build_character() {
    kvh::Obj master = make_hero();
    host.set_control_obj(rig("Master"), master);
    host.press("Ambler", "AutoSetup");
    host.set_control_obj(rig("Footsteps"), make("Hero_Steps"));
    host.set_control_int(rig("Direction"), 1);
    host.set_control_int(rig("Step Amount"), 10);
    host.press("Ambler", "Generate");
    r = static_cast<EffectData *>(host.type_data(inst));
  }

  void add_walk(const std::filesystem::path &file) {
    kvh::dialog_answer(file.string());
    host.press("Ambler", "Add Walk", inst);
  }

  std::vector<Sample> play(int last) {
    std::vector<Sample> run;
    for (int f = 0; f <= last; ++f) {
      EXPECT_EQ(host.evaluate(f), 0);
      Sample s;
      s.foot[0] = host.world_position(r->FootL);
      s.foot[1] = host.world_position(r->FootR);
      s.weight[0] = host.fade_weight(r->FootL);
      s.weight[1] = host.fade_weight(r->FootR);
      s.cog = host.evaluated_channels(r->COG);
      run.push_back(s);
    }
    return run;
  }
};

double distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The measures of one played walk.
struct Measures {
  int planted = 0;            // frame pairs with a foot's fade weight 0 at both
  double slide = 0;           // how far a planted foot moved along the ground between them
  int swings[2] = {0, 0};     // stretches with a fade weight above 0
  double weakest_lift[2] = {1e9, 1e9}; // the lowest of the swings' highest lifts
  double cog_low = 1e9, cog_high = -1e9;
  double worst_jump = 0;      // a frame's move against the larger of its neighbours' (metres beyond 3x)
};

Measures measure(const std::vector<Sample> &run, double cog_rest) {
  Measures m;
  for (int side = 0; side < 2; ++side) {
    double ground = run[0].foot[side][1];
    bool swinging = false;
    double highest = 0;
    for (size_t f = 0; f < run.size(); ++f) {
      bool moving = run[f].weight[side].has_value() && *run[f].weight[side] > 0;
      if (moving) highest = std::max(highest, run[f].foot[side][1] - ground);
      if (swinging && !moving) {
        ++m.swings[side];
        m.weakest_lift[side] = std::min(m.weakest_lift[side], highest);
        highest = 0;
      }
      swinging = moving;
      if (f > 0 && run[f].weight[side] == 0.0 && run[f - 1].weight[side] == 0.0) {
        ++m.planted;
        // Its height is the walk's own: a heel rises off the ground before the foot leaves it.
        kvh::Vec3 now = run[f].foot[side], before = run[f - 1].foot[side];
        m.slide = std::max(m.slide, std::hypot(now[0] - before[0], now[2] - before[2]));
      }
    }
  }
  for (const Sample &s : run) {
    m.cog_low = std::min(m.cog_low, s.cog[1] - cog_rest);
    m.cog_high = std::max(m.cog_high, s.cog[1] - cog_rest);
  }
  // A one-frame jump: a frame's move far beyond both its neighbours' moves.
  auto track = [&](auto at) {
    for (size_t f = 2; f + 1 < run.size(); ++f) {
      double before = distance(at(f - 1), at(f - 2)), now = distance(at(f), at(f - 1)),
             after = distance(at(f + 1), at(f));
      double jump = now - 3.0 * std::max(before, after);
      m.worst_jump = std::max(m.worst_jump, jump);
    }
  };
  track([&](size_t f) { return kvh::Vec3{run[f].cog[0], run[f].cog[1], run[f].cog[2]}; });
  track([&](size_t f) { return kvh::Vec3{run[f].cog[3], run[f].cog[4], run[f].cog[5]}; });
  track([&](size_t f) { return run[f].foot[0]; });
  track([&](size_t f) { return run[f].foot[1]; });
  return m;
}

}  // namespace

TEST_F(CapturedWalkTest, WalksItsMarkersAloneAndBlended) {
  ASSERT_FALSE(captured.empty()) << (kWalks / "CapturedWalk.txt").string();
  RootHeights heights = root_heights(captured);
  ASSERT_GT(heights.rest, 0.5);
  ASSERT_LT(heights.low, heights.high);
  build_character();
  add_walk(kWalks / "CapturedWalk.txt");
  ASSERT_EQ(r->Walks, 2);
  EXPECT_GT(host.key_count(r->COGProxy), 20);

  // The COG's height against its rest: what the recording holds, scaled to
  // the character (its COG stands 1.0 above its feet) and deepened by the
  // plug-in's dip for long strides (by at most the feet's distance apart
  // over the leg, times LowMulti) where it is below the rest height.
  double size = 1.0 / heights.rest;
  double low = (heights.low - heights.rest) * size, high = (heights.high - heights.rest) * size;

  for (const char *blend : {"alone", "with Stroll"}) {
    SCOPED_TRACE(blend);
    if (std::string(blend) != "alone") {
      add_walk(kWalks / "Stroll.txt");
      ASSERT_EQ(r->Walks, 19);
      host.set_static(r->WalksSlider, 0, 0.5);
      host.set_static(r->WalksSlider, 1, 0.5);
      RootHeights stroll = root_heights(kvh::sample_walks()[0].text);
      low = 0.5 * low + 0.5 * (stroll.low - stroll.rest);
      high = 0.5 * high + 0.5 * (stroll.high - stroll.rest);
    }
    std::vector<Sample> run = play(150);
    Measures m = measure(run, 1.0); // the COG rests 1.0 above the feet
    double widest = 0;
    for (const Sample &s : run) widest = std::max(widest, distance(s.foot[0], s.foot[1]));
    double dip = std::max(1.0, widest / 1.0 * r->LowMulti);

    EXPECT_GT(m.planted, 40);
    EXPECT_LE(m.slide, 1e-9);
    for (int side = 0; side < 2; ++side) {
      EXPECT_GE(m.swings[side], 3) << side;
      EXPECT_GT(m.weakest_lift[side], 0.03) << side;
    }
    // The host's spline between the keys may pass a key's height by a hair.
    EXPECT_GE(m.cog_low, std::min(low, low * dip) - 2e-3);
    EXPECT_LE(m.cog_high, high + 2e-3);
    EXPECT_GT(m.cog_high - m.cog_low, 0.02); // the body bobs
    EXPECT_LE(m.worst_jump, 0.01);
    std::printf("[ %s ] planted %d slide %.3g swings %d/%d lift %.3f/%.3f cog %.3f..%.3f (recording %.3f..%.3f, dip x%.2f) jump %.4f\n",
                blend, m.planted, m.slide, m.swings[0], m.swings[1], m.weakest_lift[0], m.weakest_lift[1], m.cog_low,
                m.cog_high, low, high, dip, m.worst_jump);
    // Planted feet stand on their markers: the walk runs along the row.
    EXPECT_GT(std::abs(run.back().foot[0][2] - run.front().foot[0][2]), 2.0);
  }
}

// On the demo's character (examples/captured_walk.kvs) the captured walk keeps
// the rules the sample walks keep: planted feet that neither slide nor leave
// the ground, no foot part below the ground, every swing lifting its foot, and
// foot skate by contact no worse than the sample walks' on the same character.
TEST(CapturedWalkOnDemo, PassesTheSampleWalksMeasures) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "ambler_captured_walk_on_demo";
  std::filesystem::remove_all(dir);
  DemoWalk captured = walk_on_demo_character(source_path("examples/walks/CapturedWalk.txt"), dir / "captured");
  expect_walks_cleanly(captured, "CapturedWalk");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
