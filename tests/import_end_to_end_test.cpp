// A character built in code, set up by "AutoSetup", given footsteps by
// "Generate" and a sample walk by "Add Walk": it walks its markers with
// planted feet that do not slide, a second walk blends in by the slider's
// weight, and the scene saved as text and loaded into a fresh host walks the
// same way.
#include <cmath>

#include "data/effect_data.h"
#include "file_dialog.h"
#include "sample_walks.h"
#include "scene_file.h"
#include "support/tools_fixture.h"

namespace {

struct Frame {
  kvh::Vec3 left, right;
  std::optional<double> left_weight, right_weight;
  std::vector<double> cog, hip;
};

class ImportEndToEndTest : public ToolsTest {
 public:
  std::filesystem::path walks = std::filesystem::temp_directory_path() / "ambler_end_to_end_walks";

  void SetUp() override {
    ToolsTest::SetUp();
    ASSERT_TRUE(kvh::write_sample_walks(walks));
    kvh::dialog_reset();
  }
  void TearDown() override {
    kvh::dialog_reset();
    ToolsTest::TearDown();
  }
  EffectData *record_of(kvh::Host &h, kvh::Obj i) { return static_cast<EffectData *>(h.type_data(i)); }

  // The character "Hero": Master, root (the COG) 1.0 above the feet, limbs.
  void build_character() {
    kvh::Obj master = make_hero();
    kvh::Obj steps = make("Hero_Steps");
    host.set_control_obj(rig("Master"), master);
    host.press("Ambler", "AutoSetup");
    host.set_control_obj(rig("Footsteps"), steps);
    host.set_control_int(rig("Direction"), 0);
    host.set_control_int(rig("Step Amount"), 8);
    host.press("Ambler", "Generate");
  }

  static Frame frame_of(kvh::Host &h, EffectData *r, double f) {
    EXPECT_EQ(h.evaluate(f), 0);
    Frame out;
    out.left = h.world_position(r->FootL);
    out.right = h.world_position(r->FootR);
    out.left_weight = h.fade_weight(r->FootL);
    out.right_weight = h.fade_weight(r->FootR);
    out.cog = h.evaluated_channels(r->COG);
    out.hip = h.evaluated_channels(r->Hip);
    return out;
  }
};

class BodyOverFeetTest : public ImportEndToEndTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// The walk's body (the COG) stands over its feet whichever way the markers
// run: along the way the Master faces, never more than 1 cm behind or ahead
// of both feet, and on average within 5 cm of their midpoint.  The import once moved the
// COG a third of the first step along its own Z, which put it 0.22 behind
// the feet walking -Z and as far ahead walking +Z.
TEST_P(BodyOverFeetTest, InEitherDirection) {
  build_character();
  host.set_control_int(rig("Direction"), GetParam());
  host.set_control_float(rig("Step Width"), 2.0f);
  EffectData *r = record_of(host, inst);
  for (kvh::Obj m : host.children(r->Footsteps)) host.set_parent(m, 0);
  host.press("Ambler", "Generate");
  kvh::dialog_answer((walks / "Stroll.txt").string());
  host.press("Ambler", "Add Walk", inst);
  ASSERT_EQ(r->Walks, 2);
  EXPECT_EQ(host.key_value(r->COG, 0, 2), 0.0);
  double offsets = 0;
  int frames = 0, outside = 0;
  for (int f = 0; f <= 120; ++f, ++frames) {
    ASSERT_EQ(host.evaluate(f), 0);
    double h = host.evaluated(r->Master, 3);
    kvh::Vec3 body = host.world_position(r->COG), left = host.world_position(r->FootL),
              right = host.world_position(r->FootR);
    auto ahead = [&](const kvh::Vec3 &p) { return -(p[0] - body[0]) * std::sin(h) - (p[2] - body[2]) * std::cos(h); };
    double a = ahead(left), b = ahead(right);
    outside += (a > 0.01 && b > 0.01) || (a < -0.01 && b < -0.01);
    offsets += -(a + b) / 2;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_LE(std::fabs(offsets / frames), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Directions, BodyOverFeetTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == 1 ? "NegativeZ" : "PositiveZ");
                         });

TEST_F(ImportEndToEndTest, ImportedWalkDrivesTheRigOverItsMarkers) {
  build_character();
  EffectData *r = record_of(host, inst);
  ASSERT_EQ(r->COG, host.find("Hero_Root"));
  ASSERT_NE(r->IKToeRight, 0);
  ASSERT_GE(host.children(r->Footsteps).size(), 1u);

  kvh::dialog_answer((walks / "Stroll.txt").string());
  host.press("Ambler", "Add Walk", inst);
  ASSERT_EQ(r->Walks, 2);
  kvh::Obj *proxies = &r->COGProxy;
  for (int i = 0; i < 17; ++i) {
    ASSERT_NE(proxies[i], 0) << i;
    // The stroll's 33 keys, the birth key replaced; the feet have three more,
    // at their lift-off and landing.
    bool foot = i == 1 || i == 2;
    EXPECT_EQ(host.key_count(proxies[i]), foot ? 36 : 33) << i;
  }

  std::vector<Frame> run;
  for (int f = 0; f <= 120; ++f) run.push_back(frame_of(host, r, f));

  // Planted feet (fade weight 0) stay exactly where they stand on the ground;
  // a heel rises off it before the foot is carried on, never below it.
  int planted = 0;
  double slide = 0, lowest = 0;
  for (size_t f = 1; f < run.size(); ++f) {
    if (run[f].left_weight == 0.0 && run[f - 1].left_weight == 0.0) {
      ++planted;
      for (int i : {0, 2}) slide = std::max(slide, std::abs(run[f].left[i] - run[f - 1].left[i]));
      lowest = std::min(lowest, run[f].left[1]);
    }
    if (run[f].right_weight == 0.0 && run[f - 1].right_weight == 0.0) {
      ++planted;
      for (int i : {0, 2}) slide = std::max(slide, std::abs(run[f].right[i] - run[f - 1].right[i]));
      lowest = std::min(lowest, run[f].right[1]);
    }
  }
  EXPECT_GT(planted, 20);
  EXPECT_LE(slide, 1e-9);
  EXPECT_GE(lowest, -1e-9);
  // The feet travel along the row, and the walk moves the body.
  EXPECT_GT(std::abs(run.back().left[2] - run.front().left[2]), 1.0);
  double low = 1e9, high = -1e9;
  for (const Frame &f : run) {
    low = std::min(low, f.hip[3]);
    high = std::max(high, f.hip[3]);
  }
  EXPECT_GT(high - low, 0.05); // the hip turns with the stroll

  // A second walk blends in linearly by the slider's weights.
  kvh::dialog_answer((walks / "BriskWalk.txt").string());
  host.press("Ambler", "Add Walk", inst);
  ASSERT_EQ(r->Walks, 19);
  kvh::Obj slider = r->WalksSlider;
  auto hip_at = [&](double w0, double w1) {
    host.set_static(slider, 0, w0);
    host.set_static(slider, 1, w1);
    return frame_of(host, r, 37).hip;
  };
  std::vector<double> stroll = hip_at(1, 0), brisk = hip_at(0, 1), half = hip_at(0.5, 0.5), none = hip_at(0, 0);
  EXPECT_GT(std::abs(stroll[3] - brisk[3]), 1e-3);
  for (int c = 3; c < 6; ++c)
    EXPECT_NEAR(half[c] - none[c], 0.5 * (stroll[c] - none[c]) + 0.5 * (brisk[c] - none[c]), 1e-9) << c;

  // Saved as text and loaded into a fresh host, the scene walks the same.
  host.set_static(slider, 0, 0.3);
  host.set_static(slider, 1, 0.7);
  std::vector<Frame> before;
  for (int f : {0, 13, 37, 64, 99}) before.push_back(frame_of(host, r, f));
  std::string text = kvh::write_scene_text(host);
  kvh::Host fresh;
  ASSERT_EQ(fresh.load(plugin_path()).result, 0);
  std::string error;
  ASSERT_TRUE(kvh::read_scene_text(fresh, text, &error)) << error;
  ASSERT_EQ(fresh.instances().size(), 1u);
  EffectData *loaded = record_of(fresh, fresh.instances()[0]);
  ASSERT_EQ(loaded->Walks, 19);
  size_t n = 0;
  for (int f : {0, 13, 37, 64, 99}) {
    Frame after = frame_of(fresh, loaded, f);
    const Frame &b = before[n++];
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(after.left[i], b.left[i], 1e-12) << f;
      EXPECT_NEAR(after.right[i], b.right[i], 1e-12) << f;
    }
    ASSERT_EQ(after.cog.size(), b.cog.size());
    for (size_t c = 0; c < b.cog.size(); ++c) EXPECT_NEAR(after.cog[c], b.cog[c], 1e-12) << f << " " << c;
    for (size_t c = 0; c < b.hip.size(); ++c) EXPECT_NEAR(after.hip[c], b.hip[c], 1e-12) << f << " " << c;
  }
  EXPECT_TRUE(fresh.unexpected_calls().empty());
}
