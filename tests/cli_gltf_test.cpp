// The command line's 3D exports: the orientation of the host's angles as
// quaternions, the glTF file's keys for what was played, and bad paths and
// scenes without frames.  Khronos's validator, assimp and a browser check the
// files themselves (tests/gltf/).
#include <gtest/gtest.h>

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
