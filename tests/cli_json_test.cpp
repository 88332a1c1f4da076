// The JSON the command line writes holds names as they are: the viewer page's
// data, read back out of its script element, gives the Master's name whole,
// with nothing in it that would end the element early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "export3d.h"
#include "scene3d.h"
#include "script.h"
#include "support/cli_session.h"

namespace fs = std::filesystem;

namespace {

class CliJsonTest : public CliSession {};

TEST_F(CliJsonTest, ViewerDataKeepsAnAwkwardName) {
  if (!kalvern::gltf_available()) GTEST_SKIP() << "this build writes no glTF files";
  if (!fs::exists(kalvern::three_folder() / "build" / "three.module.js")) GTEST_SKIP() << "three.js is not installed";
  const std::string who = "B</script><b>&\"\\\xc3\xa9"; /* a closing tag, markup, a quote, a backslash, UTF-8 */
  const fs::path scenes = fs::path(AMBLER_SOURCE_DIR) / "examples" / "scenes";
  run("include \"" + (scenes / "rig.kvs").generic_string() + "\"\ninclude \"" + (scenes / "generate.kvs").generic_string() +
          "\"\ninclude \"" + (scenes / "walks.kvs").generic_string() + "\"\nplay 0 4\nexport viewer v.html\n",
      {{"who", who}});
  std::ifstream in(dir / "v.html");
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  const std::string open = "<script type=\"application/json\" id=\"walk-data\">";
  const size_t from = page.find(open);
  ASSERT_NE(from, std::string::npos);
  const size_t to = page.find("</script>", from);
  ASSERT_NE(to, std::string::npos);
  const nlohmann::json data = nlohmann::json::parse(page.substr(from + open.size(), to - from - open.size()));
  EXPECT_EQ(data["masterName"], who + "_Master");
}

}  // namespace
