// The command line's 3D exports: the orientation of the host's angles as
// quaternions, the glTF file's keys for what was played, and bad paths and
// scenes without frames.  Khronos's validator, assimp and a browser check the
// files themselves (tests/gltf/).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define HAVE_JSON 1
#endif

#include "export3d.h"
#include "scene3d.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

// The rotation of a quaternion equals the host's own matrix of the same angles.
TEST(CliGltfQuat, AnglesTurnInTheHostsOrder) {
  const double cases[][3] = {{0.3, 0, 0}, {0, 0.4, 0}, {0, 0, -0.5}, {0.7, -0.2, 0.4}, {3.0, 1.2, -2.5},
                             {-1.9, 1.5707963, 0.3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
    double channels[9] = {0, 0, 0, c[0], c[1], c[2], 1, 1, 1};
    kvh::Mat4 m = kvh::local_matrix(channels);
    kalvern::Quat q = kalvern::quat_from_angles({c[0], c[1], c[2]});
    for (int axis = 0; axis < 3; ++axis) {
      kvh::Vec3 v{0, 0, 0};
      v[axis] = 1;
      kvh::Vec3 got = kalvern::quat_rotate(q, v);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], m.m[i][axis], 1e-12);
    }
  }
}

// The knee of the two-bone solution: the bones keep their lengths, the knee
// bends forward across the leg; out of reach the leg is straight, and a
// forward along the leg or a zero-length leg still gives a knee at the
// thigh's length from the hip.
TEST(CliGltfKnee, TwoBonesBendForward) {
  using V = kvh::Vec3;
  struct Case {
    const char *what;
    V hip, ankle, forward;
    double thigh, shin;
  } cases[] = {
      {"bent, forward -Z", {0, 0.9, 0}, {0, 0.1, 0}, {0, 0, -1}, 0.45, 0.45},
      {"bent, forward tilted and long", {0.1, 0.9, 0}, {0.3, 0.2, -0.2}, {0, -0.5, -3}, 0.45, 0.4},
      {"just in reach", {0, 0.9, 0}, {0, 0, 0}, {0, 0, -1}, 0.45, 0.45},
      {"out of reach", {0, 0.9, 0}, {0.6, 0, 0}, {0, 0, -1}, 0.45, 0.45},
      {"forward along the leg", {0, 0.9, 0}, {0, 0.2, 0}, {0, -1, 0}, 0.45, 0.45},
      {"no leg", {0, 0.9, 0}, {0, 0.9, 0}, {0, 0, -1}, 0.45, 0.45},
  };
  auto sub = [](const V &a, const V &b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  auto dot = [](const V &a, const V &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto len = [&](const V &a) { return std::sqrt(dot(a, a)); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    V knee = kalvern::knee_position(c.hip, c.ankle, c.thigh, c.shin, c.forward);
    double reach = len(sub(c.ankle, c.hip));
    EXPECT_NEAR(len(sub(knee, c.hip)), reach > c.thigh + c.shin ? reach * c.thigh / (c.thigh + c.shin) : c.thigh, 1e-12);
    if (reach > 0 && reach <= c.thigh + c.shin) {
      EXPECT_NEAR(len(sub(c.ankle, knee)), c.shin, 1e-12);
    }
    if (reach > 0 && reach < c.thigh + c.shin - 1e-9) { /* bent: across the leg, forward where forward is across */
      V along = sub(c.ankle, c.hip), mid = sub(knee, c.hip);
      double t = dot(mid, along) / dot(along, along);
      V bend = sub(mid, V{along[0] * t, along[1] * t, along[2] * t});
      EXPECT_GT(len(bend), 1e-3);
      if (std::fabs(dot(c.forward, along)) < len(c.forward) * reach * 0.999) {
        EXPECT_GT(dot(bend, c.forward), 0);
      }
    }
    for (double v : knee) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(CliGltfBase64, Padding) {
  EXPECT_EQ(kalvern::base64(""), "");
  EXPECT_EQ(kalvern::base64("f"), "Zg==");
  EXPECT_EQ(kalvern::base64("fo"), "Zm8=");
  EXPECT_EQ(kalvern::base64("foo"), "Zm9v");
  EXPECT_EQ(kalvern::base64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

class CliGltfTest : public CliSession {
 protected:
  void expect_no_parts() {
    for (const auto &e : fs::recursive_directory_iterator(dir))
      EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  }
#if defined(HAVE_JSON)
  // The JSON chunk of a .glb file.
  nlohmann::json glb_json(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    return nlohmann::json::parse(bytes.substr(20, length));
  }
  // The numbers of accessor `index` of a .glb file, from its binary chunk.
  std::vector<float> glb_floats(const fs::path &path, const nlohmann::json &j, int index) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    const size_t bin = 20 + length + 8;
    const auto &a = j["accessors"][index];
    const auto &view = j["bufferViews"][a["bufferView"].get<int>()];
    const size_t count = a["count"].get<size_t>() * (a["type"] == "SCALAR" ? 1 : a["type"] == "VEC3" ? 3 : 4);
    std::vector<float> out(count);
    const size_t at = bin + view.value("byteOffset", 0) + a.value("byteOffset", 0);
    EXPECT_LE(at + count * sizeof(float), bytes.size());
    if (at + count * sizeof(float) <= bytes.size()) std::memcpy(out.data(), bytes.data() + at, count * sizeof(float));
    return out;
  }
#endif
};

// A small hierarchy, played in pieces: one key per frame, in frame order, the
// frame played twice keyed once; each node below its parent.
TEST_F(CliGltfTest, KeysPerPlayedFrameBelowTheParent) {
  if (!kalvern::gltf_available()) {
    run("object A\nexport gltf a.glb");
    EXPECT_NE(out.str().find("this build writes no glTF files; "), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(dir / "a.glb"));
    return;
  }
  run("object A at 1 0 0\nobject B under A at 0 1 0\nkey A 10 heading 1.5\ntrack A B\n"
      "play 4 10\nplay 0 5\nexport gltf a.glb");
  EXPECT_NE(out.str().find("keyed once"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("out of order"), std::string::npos) << out.str();
#if defined(HAVE_JSON)
  nlohmann::json j = glb_json(dir / "a.glb");
  ASSERT_EQ(j["animations"].size(), 1u);
  const auto &input = j["accessors"][j["animations"][0]["samplers"][0]["input"].get<int>()];
  EXPECT_EQ(input["count"], 11);
  EXPECT_NEAR(input["max"][0].get<double>(), 10.0 / 24, 1e-6);
  const auto &nodes = j["nodes"];
  ASSERT_EQ(nodes[0]["name"], "A");
  ASSERT_EQ(nodes[0]["children"].size(), 1u);
  EXPECT_EQ(nodes[nodes[0]["children"][0].get<int>()]["name"], "B");
  EXPECT_NEAR(nodes[1]["translation"][1].get<double>(), 1.0, 1e-9); /* in A's space */
#endif
}

// Bad paths fail with the line and the reason and leave nothing behind; a
// scene with no played frames gives a file without animation, and says so.
TEST_F(CliGltfTest, BadPathsAndNoFrames) {
  if (!kalvern::gltf_available()) GTEST_SKIP() << "this build writes no glTF files";
  { std::ofstream(dir / "blocker") << "a file, not a folder"; }
  fs::create_directories(dir / "taken.glb");
  fs::create_directories(dir / "taken.html");
  struct Case {
    const char *line, *says;
  } cases[] = {
      {"export gltf blocker/a.glb", "t.kvs:2: cannot make the folder "},
      {"export gltf taken.glb", "it is a folder"},
      {"export viewer taken.html", "it is a folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string msg = failure(std::string("object A\n") + c.line);
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    new_session();
  }
  expect_no_parts();
  EXPECT_TRUE(fs::is_directory(dir / "taken.glb"));

  run("object A at 1 2 3\nexport gltf still.glb");
  EXPECT_NE(out.str().find("no frames were played"), std::string::npos) << out.str();
#if defined(HAVE_JSON)
  nlohmann::json j = glb_json(dir / "still.glb");
  EXPECT_FALSE(j.contains("animations"));
  EXPECT_EQ(j["nodes"][0]["name"], "A");
  EXPECT_NEAR(j["nodes"][0]["translation"][2].get<double>(), 3.0, 1e-9);
#endif
}


// A walk carried beyond what a single-precision number holds is written at
// the edge of that range, not as infinities, and the export says so.
TEST_F(CliGltfTest, ValuesBeyondTheFileRangeAreKeptAtItsEdge) {
  if (!kalvern::gltf_available()) GTEST_SKIP() << "this build writes no glTF files";
  run("object A at 1e39 0 -1e39\nobject B under A at 0 1 0\nkey A 2 y 5e38\ntrack A B\nplay 0 2\n"
      "export gltf far.glb");
  EXPECT_NE(out.str().find("note: far.glb: 7 values lie beyond the range of the file's numbers (3.4e38) and are "
                           "written as its largest"),
            std::string::npos)
      << out.str();
#if defined(HAVE_JSON)
  nlohmann::json j = glb_json(dir / "far.glb");
  ASSERT_EQ(j["nodes"][0]["name"], "A");
  EXPECT_EQ(j["nodes"][0]["translation"][0].get<double>(), FLT_MAX);
  EXPECT_EQ(j["nodes"][0]["translation"][2].get<double>(), -FLT_MAX);
  EXPECT_EQ(j["nodes"][1]["translation"][1].get<double>(), 1.0); /* B keeps its place below A */
  ASSERT_EQ(j["animations"].size(), 1u);
  size_t checked = 0;
  for (const auto &sampler : j["animations"][0]["samplers"])
    for (float v : glb_floats(dir / "far.glb", j, sampler["output"].get<int>())) {
      EXPECT_TRUE(std::isfinite(v));
      ++checked;
    }
  EXPECT_GT(checked, 0u);
#endif
}

#if !defined(_WIN32)
// Without three.js the page is not made, and kalvern says why.
TEST_F(CliGltfTest, ViewerWithoutThreeSaysSo) {
  if (!kalvern::gltf_available()) GTEST_SKIP() << "this build writes no glTF files";
  std::string missing = (dir / "no-three").string();
  setenv("KALVERN_THREE_DIR", missing.c_str(), 1);
  run("object A\nexport viewer a.html");
  unsetenv("KALVERN_THREE_DIR");
  EXPECT_NE(out.str().find("note: three.js is not installed at " + missing), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(dir / "a.html"));
}
#endif

}  // namespace
