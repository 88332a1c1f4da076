// Values the walk cannot use, as a host may hand them over: a weight on the
// "Walks" slider, the instance's Speed, PlaceFoot and ReleaseFoot, a
// marker's position, a channel of a walk's proxy, the instance's LowMulti,
// the any-object "Walk" and its proxy nulls, each not a number or infinite.  The walk reads each as
// the value it would use without it (docs/user-guide.md, "Values the walk
// cannot use"), so every case walks exactly as the same scene with that
// value in its place, and every rig value stays finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/effect_data.h"
#include "glob.h"
#include "scene_file.h"
#include "support/cli_session.h"

namespace {

#if defined(_WIN32)
const std::string kScenes = "Z:" AMBLER_SOURCE_DIR "/examples/scenes/";
#else
const std::string kScenes = AMBLER_SOURCE_DIR "/examples/scenes/";
#endif
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The scenes' character on 12 generated markers with its two walks.
const std::string kRig = "include " + kScenes + "rig.kvs\nlet steps 12\ninclude " + kScenes +
                         "generate.kvs\ninclude " + kScenes + "walks.kvs\n";

// A group of four objects walking 12 markers, their keyed cycle recorded
// onto proxy nulls (examples/scenes/any_object.kvs, shorter).
const std::string kAnyObject = R"(
object Footsteps
object Walker_Master
object Walker_Body under Walker_Master at 0 1 0
object Walker_Arm under Walker_Body at 0.2 0.3 0
object Walker_LF under Walker_Master at 0.1 0 0
object Walker_RF under Walker_Master at -0.1 0 0
key Walker_Body 0 y 1
key Walker_Body 12 y 0.96
key Walker_Body 24 y 1
key Walker_Arm 0 pitch 0.3
key Walker_Arm 12 pitch -0.3
key Walker_Arm 24 pitch 0.3
group Walkers
member Walkers Walker_Body Walker_Arm Walker_LF Walker_RF
instance
control AmblerAnyObject Master Walker_Master
control AmblerAnyObject COG Walker_Body
control AmblerAnyObject "Start foot" Walker_LF
control AmblerAnyObject "Scnd foot" Walker_RF
control AmblerAnyObject Footsteps Footsteps
control AmblerAnyObject Direction "Negative Z"
control AmblerAnyObject StepAmount 12
press AmblerAnyObject Generate
control AmblerAnyObject Group Walkers
press AmblerAnyObject "Record Walk"
set AmblerAnyObjectSlider Walk 1
)";

class FiniteInputTest : public CliSession {
 public:
  using CliSession::host;
  kvh::Obj object(const std::string &name) {
    kvh::Obj o = host().find(name);
    EXPECT_NE(o, 0) << name;
    return o;
  }
  int32_t channel(kvh::Obj o, const std::string &name) {
    int32_t c = host().find_channel(o, name);
    EXPECT_GE(c, 0) << name;
    return c;
  }
  // Channel c of o holds v at every frame: its static value and every key.
  void hold(kvh::Obj o, int32_t c, double v) {
    host().set_static(o, c, v);
    for (int32_t k = 0; k < host().key_count(o); ++k)
      host().set_key(o, host().key_frame(o, k), c, v, host().key_curve(o, k, c));
  }
  // The world matrix and fade weight of every object `pattern` matches (but
  // the proxy nulls, which carry the values at fault), over frames 0 to 48.
  std::vector<double> walk(const std::string &pattern) {
    std::vector<double> out;
    for (int f = 0; f <= 48; ++f) {
      host().evaluate(f);
      for (kvh::Obj o : host().objects()) {
        const std::string name = host().name(o);
        if (!kalvern::glob_match(pattern, name) || kalvern::glob_match("*_ProxyNull", name)) continue;
        kvh::Mat4 m = host().world_matrix(o);
        out.insert(out.end(), &m.m[0][0], &m.m[0][0] + 16);
        out.push_back(host().fade_weight(o).value_or(-1.0));
      }
    }
    return out;
  }
};

struct Case {
  const char *what;
  const std::string *scene;
  const char *walkers; // the objects whose walk is compared
  std::function<void(FiniteInputTest &, double)> give; // the value at fault, or the one read in its place
  double bad, read_as;
};

}  // namespace

TEST_F(FiniteInputTest, EachValueIsReadAsTheOneTheWalkUsesWithoutIt) {
  auto weight = [](const char *walk) {
    return [walk](FiniteInputTest &t, double v) {
      kvh::Obj slider = t.object("Walks");
      t.hold(slider, t.channel(slider, walk), v);
    };
  };
  auto timing = [](int32_t c) {
    return [c](FiniteInputTest &t, double v) { t.hold(t.object("Ambler"), c, v); };
  };
  auto proxy = [](const char *name, int32_t c) {
    return [name, c](FiniteInputTest &t, double v) { t.hold(t.object(name), c, v); };
  };
  // Speed 0.5, then the value over frames 20 to 29, then 0.5 again.
  auto speed_span = [](FiniteInputTest &t, double v) {
    kvh::Obj inst = t.object("Ambler");
    t.host().set_key(inst, 0, 0, 0.5, kvh::kCurveStep);
    t.host().set_key(inst, 20, 0, v, kvh::kCurveStep);
    t.host().set_key(inst, 30, 0, 0.5, kvh::kCurveStep);
  };
  // The fifth marker (entry 4: FootStep3) not finite, and with it every
  // marker chained below it; read as standing on the marker before.
  auto marker = [](FiniteInputTest &t, double v) {
    if (!std::isfinite(v)) {
      t.hold(t.object("FootStep3"), 0, v);
      return;
    }
    for (int i = 3; i <= 13; ++i)
      for (int32_t c = 0; c < 6; ++c) t.hold(t.object("FootStep" + std::to_string(i)), c, 0.0);
  };
  const Case cases[] = {
      {"a walk's weight not a number", &kRig, "Eve_*", weight("BriskWalk"), kNaN, 0.0},
      {"a walk's weight infinite", &kRig, "Eve_*", weight("Stroll"), -kInf, 0.0},
      {"Speed not a number for ten frames", &kRig, "Eve_*", speed_span, kNaN, 0.0},
      {"Speed infinite for ten frames", &kRig, "Eve_*", speed_span, kInf, 0.0},
      {"PlaceFoot infinite", &kRig, "Eve_*", timing(1), kInf, 0.5},
      {"ReleaseFoot not a number", &kRig, "Eve_*", timing(2), kNaN, 0.5},
      {"a marker not finite", &kRig, "Eve_*", marker, kNaN, 0.0},
      {"the first walk's COG height not a number", &kRig, "Eve_*", proxy("COGProxy", 1), kNaN, 0.0},
      {"the first walk's hip heading infinite", &kRig, "Eve_*", proxy("HipProxy", 3), kInf, 0.0},
      {"the second walk's COG X not a number", &kRig, "Eve_*", proxy("COGProxy1", 0), kNaN, 0.0},
      {"the second walk's left hand bank infinite", &kRig, "Eve_*", proxy("HandLeftProxy1", 5), -kInf, 0.0},
      {"LowMulti not a number", &kRig, "Eve_*",
       [](FiniteInputTest &t, double v) {
         static_cast<EffectData *>(t.host().type_data(t.object("Ambler")))->LowMulti = static_cast<float>(v);
       },
       kNaN, 1.0},
      {"the any-object Walk not a number", &kAnyObject, "Walker_*",
       [](FiniteInputTest &t, double v) { t.hold(t.object("AmblerAnyObjectSlider"), 2, v); }, kNaN, 0.0},
      {"an any-object proxy null's height not a number", &kAnyObject, "Walker_*",
       proxy("Walker_Body_ProxyNull", 1), kNaN, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    new_session();
    run(*c.scene);
    c.give(*this, c.bad);
    std::vector<double> broken = walk(c.walkers);
    new_session();
    run(*c.scene);
    c.give(*this, c.read_as);
    std::vector<double> meant = walk(c.walkers);
    ASSERT_EQ(broken.size(), meant.size());
    ASSERT_FALSE(broken.empty());
    size_t differ = 0, not_finite = 0;
    for (size_t i = 0; i < broken.size(); ++i) {
      if (!std::isfinite(broken[i])) ++not_finite;
      if (!(broken[i] == meant[i])) ++differ;
    }
    EXPECT_EQ(not_finite, 0u);
    EXPECT_EQ(differ, 0u) << "of " << broken.size() << " values";
  }
}

// The scene of the report: a saved scene whose "Walks" slider holds a key
// that is not a number loads, and its walk plays finite.
TEST_F(FiniteInputTest, SavedSceneWithANaNWeightKeyPlaysFinite) {
  run(kRig);
  std::vector<std::string> words;
  {
    std::istringstream in(kvh::write_scene_text(host()));
    for (std::string w; in >> w;) words.push_back(w);
  }
  size_t name = 1;
  while (name < words.size() && !(words[name] == "Walks" && words[name - 1] == "0")) ++name;
  size_t keys = name;
  while (keys < words.size() && words[keys] != "BeginKeyframe") ++keys;
  ASSERT_LT(keys + 6, words.size());
  words[keys + 6] = "nan"; // channel 0 of the first key
  std::string text;
  for (const std::string &w : words) text += w + "\n";

  new_session();
  std::string error;
  ASSERT_TRUE(kvh::read_scene_text(host(), text, &error)) << error;
  EXPECT_TRUE(std::isnan(host().key_value(host().find("Walks"), 0, 0)));
  EXPECT_EQ(failure("play 0 48\nexpect finite\n"), "");
}
