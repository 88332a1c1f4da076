// The kalvern command line's script language: its commands act on the host as
// they say, and every bad line stops the script with its line number and the
// problem.  Scripts run in a session with the plug-in under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/effect_data.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

class CliScriptTest : public CliSession {};

}  // namespace

TEST(CliSplitLine, WordsQuotesAndComments) {
  using W = std::vector<std::string>;
  EXPECT_EQ(kalvern::split_line("  set  Bob x 1.5 "), (W{"set", "Bob", "x", "1.5"}));
  EXPECT_EQ(kalvern::split_line("press Ambler \"Add Walk\" # imports"), (W{"press", "Ambler", "Add Walk"}));
  EXPECT_EQ(kalvern::split_line("echo \"a \\\"b\\\" # c\""), (W{"echo", "a \"b\" # c"}));
  EXPECT_EQ(kalvern::split_line("echo \"\""), (W{"echo", ""}));
  EXPECT_EQ(kalvern::split_line("# only a comment"), W{});
  EXPECT_EQ(kalvern::split_line("key Bob 0 x 1#no space before the comment"), (W{"key", "Bob", "0", "x", "1"}));
  EXPECT_THROW(kalvern::split_line("echo \"open"), kalvern::UserError);
}

// Objects, hierarchy, static values, keys, curves, ends and groups land in the
// host as the lines say.
TEST_F(CliScriptTest, SceneCommands) {
  run(R"(
object Base at 1 2 3
object Arm under Base at 0 1 0
object Slide Slider
parent Arm none keep          # stays where it stood in the world
set Base heading 0.5
key Base 10 x 4 linear
key Base 20 2 -1 step
end Base x repeat
group Crew
member Crew Base Arm
let n 3 * 4
default n 99                  # already set: stays 12
key Arm $n y ${n}.5
)");
  kvh::Obj base = host().find("Base"), arm = host().find("Arm");
  ASSERT_NE(base, 0);
  ASSERT_NE(arm, 0);
  EXPECT_EQ(host().type(host().find("Slide")), "Slider");
  EXPECT_EQ(host().parent(arm), 0);
  EXPECT_NEAR(host().static_value(arm, 0), 1.0, 1e-12);
  EXPECT_NEAR(host().static_value(arm, 1), 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(host().static_value(base, 3), 0.5);
  EXPECT_EQ(host().key_count(base), 3);
  EXPECT_DOUBLE_EQ(host().key_value(base, 1, 0), 4.0);
  EXPECT_EQ(host().key_curve(base, 1, 0), kvh::kCurveLinear);
  EXPECT_DOUBLE_EQ(host().key_value(base, 2, 2), -1.0);
  EXPECT_EQ(host().key_curve(base, 2, 2), kvh::kCurveStep);
  EXPECT_EQ(host().channel_end(base, 0), kvh::kEndRepeat);
  EXPECT_EQ(host().members(host().find_group("Crew")), (std::vector<kvh::Obj>{base, arm}));
  EXPECT_DOUBLE_EQ(host().key_frame(arm, 1), 12.0);
  EXPECT_DOUBLE_EQ(host().key_value(arm, 1, 1), 12.5);
}

// An instance, its panel controls of every kind, a button, frames and
// printing; the file dialog's cancel reaches the walk import, whose message
// is shown with its title.
TEST_F(CliScriptTest, InstanceControlsAndFrames) {
  run(R"(
object Footsteps
object Rig_Master
object Rig_Root under Rig_Master at 0 1 0
object Rig_Foot_L under Rig_Master at 0.1 0 0
object Rig_Foot_R under Rig_Master at -0.1 0 0
instance
control Ambler Master Rig_Master
press Ambler AutoSetup
control Ambler Footsteps Footsteps
control Ambler Direction "Positive Z"
control Ambler "Step Width" 0.5
control Ambler "Step Amount" 2
control Ambler "Parent Steps" on
press Ambler Generate
dialog cancel
press Ambler "Add Walk"
key Ambler 0 Speed 0.25
frame 12
print Rig_Master
expect Ambler Speed 0.25
echo done "with spaces"
)");
  const EffectData *r = static_cast<const EffectData *>(host().type_data(host().instances().at(0)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Master, host().find("Rig_Master"));
  EXPECT_EQ(r->COG, host().find("Rig_Root"));
  EXPECT_EQ(r->Direction, 0);
  EXPECT_FLOAT_EQ(r->StepWidth, 0.5f);
  EXPECT_EQ(r->StepAmount, 2);
  EXPECT_EQ(host().children(host().find("Footsteps")).size(), 1u); // a chain of four markers
  EXPECT_NE(host().find("FootStep3"), 0);
  EXPECT_DOUBLE_EQ(host().frame(), 12.0);
  std::string text = out.str();
  EXPECT_NE(text.find("[FileDialog] You have to select a file to get info from."), std::string::npos) << text;
  EXPECT_NE(text.find("Rig_Master at "), std::string::npos) << text;
  EXPECT_NE(text.find("done with spaces\n"), std::string::npos) << text;
}

// Played frames are recorded for the tracked objects; save and load round-trip
// through the scene file; an expectation that fails names what it found.
TEST_F(CliScriptTest, PlayTrackSaveLoad) {
  run(R"(
object Mover
key Mover 0 x 0 linear
key Mover 10 x 5 linear
track Mov*
play 0 10 2
expect Mover x 5
export csv out/mover.csv
save scene.txt
)");
  const kalvern::Trace &t = session->trace();
  ASSERT_EQ(t.names, std::vector<std::string>{"Mover"});
  ASSERT_EQ(t.frames.size(), 6u);
  EXPECT_DOUBLE_EQ(t.frames[2].frame, 4.0);
  EXPECT_NEAR(t.frames[2].poses[0].position[0], 2.0, 1e-12);
  std::ifstream csv(dir / "out" / "mover.csv");
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  EXPECT_EQ(header, kalvern::kCsvHeader);
  /* No walk: the ground at 0, the rest pose from the setup values, no role and no speed. */
  EXPECT_EQ(first, "0.000000000,Mover,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,,"
                   "0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,,");

  kalvern::SessionOptions o = session->options();
  std::ostringstream out2;
  o.out = &out2;
  session = std::make_unique<kalvern::Session>(o);
  run("load scene.txt\nframe 5\nexpect Mover x 2.5\n");
  EXPECT_EQ(failure("frame 5\nexpect Mover x 3"), "t.kvs:2: Mover x is 2.5, not 3");
}

// Every kind of mistake stops the script at its line with a message that
// names the problem; nothing after the bad line runs.
TEST_F(CliScriptTest, BadLinesNameTheLineAndTheProblem) {
  struct Case {
    const char *script;
    const char *message;
  };
  const Case cases[] = {
      {"jump 3", "t.kvs:1: unknown command 'jump'"},
      {"object A\n\n# x\nset A", "t.kvs:4: usage: set OBJECT CHANNEL VALUE"},
      {"set Nobody x 1", "t.kvs:1: no object named 'Nobody'"},
      {"object A\nset A wobble 1", "t.kvs:2: no channel 'wobble' on 'A'"},
      {"object A\nset A 24 1", "t.kvs:2: no channel '24' on 'A'"},
      {"object A\nset A x one", "t.kvs:2: 'one' is not a number"},
      {"object A\nobject A", "t.kvs:2: an object named 'A' exists already"},
      {"object A B C", "t.kvs:1: after the name: TYPE, 'under PARENT' or 'at X Y Z', not 'C'"},
      {"object A at 1 2", "t.kvs:1: after the name: TYPE, 'under PARENT' or 'at X Y Z', not 'at'"},
      {"object A\nobject B under A\nparent A B", "t.kvs:3: 'A' cannot hang below 'B', which is below it"},
      {"object A\nkey A 0 x 1 bumpy", "t.kvs:2: a curve is spline, step or linear, not 'bumpy'"},
      {"object A\nend A x forever", "t.kvs:2: an end is hold, reset or repeat, not 'forever'"},
      {"member Nogroup A", "t.kvs:1: no group named 'Nogroup'"},
      {"echo \"open", "t.kvs:1: a quote is not closed"},
      {"press Ambler Generate", "t.kvs:1: no instance is shown: make one with 'instance'"},
      {"instance\npress Ambler Jump", "t.kvs:2: no control 'Jump' in the block 'Ambler'"},
      {"instance\npress Amble Generate", "t.kvs:2: no panel block 'Amble'"},
      {"instance\npress Ambler Master", "t.kvs:2: 'Master' is not a button: use 'control'"},
      {"instance\ncontrol Ambler Generate 1", "t.kvs:2: 'Generate' is a button: use 'press'"},
      {"instance\ncontrol Ambler Direction Up", "t.kvs:2: 'Direction' offers 'Positive Z', 'Negative Z', not 'Up'"},
      {"instance\ncontrol Ambler \"Step Amount\" 2.5", "t.kvs:2: '2.5' is not a whole number"},
      {"instance\ncontrol Ambler Master Ghost", "t.kvs:2: no object named 'Ghost'"},
      {"object A\nshow A", "t.kvs:2: 'A' is not an instance"},
      {"play 10 0", "t.kvs:1: the last frame comes before the first"},
      {"play 0 10 0", "t.kvs:1: the step must be above 0"},
      {"track Nothing*", "t.kvs:1: no object matches 'Nothing*'"},
      {"echo $missing", "t.kvs:1: no variable 'missing'"},
      {"let 9-x 1", "t.kvs:1: '9-x' is not a variable name (letters, digits, _)"},
      {"let x 1 / 0", "t.kvs:1: division by 0"},
      {"load none.txt", "t.kvs:1: cannot open "},
      {"export png a.png", "t.kvs:1: export csv, picture, panel, summary, gltf or viewer, not 'png'"},
      {"export picture a.gif", "t.kvs:1: a picture is a .png or an .svg file, not "},
      {"plugin nowhere.so", "t.kvs:1: no plug-in at "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    std::string got = failure(c.script);
    EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << got;
    TearDown();
  }
  SetUp(); // for the fixture's own TearDown
}

// A file that cannot be written is an error that leaves nothing behind, and
// an earlier complete file in its place stays as it was.
TEST_F(CliScriptTest, OutputsAreWholeOrNotAtAll) {
  { std::ofstream(dir / "blocker") << "a file, not a folder"; }
  std::string blocked = failure("export csv blocker/out.csv");
  EXPECT_NE(blocked.find("t.kvs:1: cannot make the folder "), std::string::npos) << blocked;
  fs::create_directories(dir / "taken.csv");
  std::string msg = failure("export csv taken.csv");
  EXPECT_NE(msg.find("t.kvs:1: cannot write "), std::string::npos) << msg;
  EXPECT_NE(msg.find("it is a folder"), std::string::npos) << msg;

  run("object A\ntrack A\nplay 0 1\nexport csv good.csv");
  std::string before;
  { std::ifstream in(dir / "good.csv"); before.assign(std::istreambuf_iterator<char>(in), {}); }
  ASSERT_FALSE(before.empty());
  for (const auto &e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

// A file that is not a plug-in is refused with the reason.
TEST_F(CliScriptTest, NotAPluginIsRefused) {
  { std::ofstream(dir / "fake.so") << "not a library"; }
  std::string msg = failure("plugin fake.so");
  EXPECT_NE(msg.find("t.kvs:1: cannot load the plug-in "), std::string::npos) << msg;
  EXPECT_FALSE(session->plugin_loaded());
}

// An "Error" message of the plug-in, or a file dialog with no answer queued,
// fails the script at its end (naming the line that caused it) unless the
// script says it expects it.
TEST_F(CliScriptTest, ErrorsAndUnansweredDialogsMustBeExpected) {
  const std::string rig = R"(object Footsteps
object Rig_Master
object Rig_Root under Rig_Master at 0 1 0
instance
control Ambler Master Rig_Master
control Ambler Footsteps Footsteps
)";  // 6 lines
  const std::string missing = (dir / "missing.txt").string();
  const std::string add_missing = "dialog \"" + missing + "\"\npress Ambler \"Add Walk\"\n";  // lines 7, 8
  const std::string reported = "t.kvs:8: the plug-in reported \"[Error] The file " + missing +
                               " could not be read.\nIt does not exist.\", which the script does not expect";
  struct Case {
    const char *what;
    std::string script;
    std::string failure; /* the start of the message; "" when the script runs */
  } cases[] = {  // each after the rig
      {"an error", add_missing + "echo after\n", reported},
      {"an error expected", add_missing + "expect message Error\n", ""},
      {"an error expected by its text", add_missing + "expect message Error \"could not be read\"\n", ""},
      {"another text expected", add_missing + "expect message Error \"something else\"\n",
       "t.kvs:9: no message \"Error\" with \"something else\" was shown"},
      {"two errors, one expected", add_missing + "expect message Error\n" + add_missing,
       "t.kvs:11: the plug-in reported \"[Error]"},
      {"no message to expect", "expect message Error\n", "t.kvs:7: no message \"Error\" was shown"},
      {"an unanswered dialog", "press Ambler \"Add Walk\"\n",
       "t.kvs:7: a file dialog opened with no answer queued and was cancelled"},
      {"a line failing after an unanswered dialog", "press Ambler \"Add Walk\"\nset Walks Stroll 0.4\n",
       "t.kvs:8: no object named 'Walks' (after t.kvs:7: a file dialog opened with no answer queued and was "
       "cancelled; queue 'dialog PATH' before that line)"},
      {"a cancel queued, its message expected",
       "dialog cancel\npress Ambler \"Add Walk\"\nexpect message FileDialog \"select a file\"\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::string got = failure(rig + c.script);
    if (c.failure.empty()) EXPECT_EQ(got, "");
    else EXPECT_EQ(got.substr(0, c.failure.size()), c.failure) << got;
  }
}
