// `export panel`: a picture of the plug-in's two control blocks as the host
// shows them, for the user guide.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "picture.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

class CliPanelPictureTest : public CliSession {};

}  // namespace

TEST_F(CliPanelPictureTest, DrawsBothBlocksOrSaysWhyNot) {
  if (!kalvern::pictures_available()) {
    // A build without cairo notes the skip and makes no file.
    EXPECT_EQ(failure("instance\nexport panel panel.png\n"), "");
    EXPECT_NE(out.str().find("was not made"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(dir / "panel.png"));
    return;
  }
  EXPECT_NE(failure("export panel early.png\n").find("no panel"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "early.png"));

  ASSERT_EQ(failure("object Rig_Master\n"
                    "instance\n"
                    "control Ambler Master Rig_Master\n"
                    "control Ambler \"Step Amount\" 12\n"
                    "export panel panel.png\n"),
            "");
  kalvern::PngFacts facts;
  ASSERT_TRUE(kalvern::read_png_facts(dir / "panel.png", &facts));
  // Two pixels a panel unit: the rig block's right column ends at x 510 and
  // its last row at y 250, the any-object block's at 210, one above the other.
  EXPECT_GE(facts.width, 2 * 510);
  EXPECT_GE(facts.height, 2 * (250 + 210));
  EXPECT_GT(facts.colours, 8u); // text and fields, not a blank
  EXPECT_NE(failure("export panel panel.svg\n").find(".png"), std::string::npos);
}
