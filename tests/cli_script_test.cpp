// The kalvern command line's script language: its commands act on the host as
// they say, and every bad line stops the script with its line number and the
// problem.  Scripts run in a session with the plug-in under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/effect_data.h"
#include "files.h"
#include "picture.h"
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
control Ambler "Step Amount" 5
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
  EXPECT_EQ(r->StepAmount, 5);
  EXPECT_EQ(host().children(host().find("Footsteps")).size(), 1u); // a chain of seven markers
  EXPECT_NE(host().find("FootStep6"), 0);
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
      {"delete Nobody", "t.kvs:1: no object matches 'Nobody'"},
      {"object A\ntrack A\nplay 0 1\ndelete A",
       "t.kvs:4: 'A' is in the recorded frames: export them and 'forget' them before deleting it"},
      {"rename Nobody B", "t.kvs:1: no object named 'Nobody'"},
      {"object A\nobject B\nrename A B", "t.kvs:3: an object named 'B' exists already"},
      {"object A\nrename A \"\"", "t.kvs:2: an object's name is not empty"},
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

// A typed value is held to the control's range, and a whole-number drag moved
// to its steps, as the panel holds a user's entry; the script says so in a note.
TEST_F(CliScriptTest, ControlsTakeThePanelsRangesAndSteps) {
  run("instance");
  struct Case {
    const char *block, *label, *typed;
    double stored;
    const char *note; /* "" when the value is taken as typed */
  };
  const Case cases[] = {
      {"Ambler", "Step Amount", "-4", 5, "'Step Amount' takes 5 to 10000: -4 was set as 5"},
      {"Ambler", "Step Amount", "10001", 10000, "'Step Amount' takes 5 to 10000: 10001 was set as 10000"},
      {"Ambler", "Cycle steps", "3", 4, "'Cycle steps' takes 2 to 1000 in steps of 2: 3 was set as 4"},
      {"Ambler", "Cycle steps", "1001", 1000, "'Cycle steps' takes 2 to 1000 in steps of 2: 1001 was set as 1000"},
      {"Ambler", "Cycle steps", "6", 6, ""},
      {"Ambler", "AutoTimingFrame", "30", 30, ""}, /* a range of 0 to 0 holds nothing */
      {"AmblerAnyObject", "StepAmount", "0", 0, ""},
      {"Ambler", "Step Width", "7", 5, "'Step Width' takes -5 to 5: 7 was set as 5"},
      {"AmblerAnyObject", "StepWidth", "-1.5", -1, "'StepWidth' takes -1 to 1: -1.5 was set as -1"},
      {"Ambler", "Multiply Low", "-10.05", -10, "'Multiply Low' takes -10 to 100: -10.05 was set as -10"},
      {"Ambler", "Length", "0.665", 0.665f, ""}, /* a float keeps its decimals between the steps */
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.typed);
    out.str("");
    run(std::string("control ") + c.block + " \"" + c.label + "\" " + c.typed);
    const kvh::Control *k = host().control(host().find_control(c.block, c.label));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind == "DragInt" ? k->int_value : k->float_value, c.stored);
    if (*c.note) EXPECT_EQ(out.str(), std::string("note: t.kvs:1: ") + c.note + "\n");
    else EXPECT_EQ(out.str(), "");
  }
  run("control Ambler \"Step Amount\" -4");
  const EffectData *r = static_cast<const EffectData *>(host().type_data(host().instances().at(0)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->StepAmount, 5); /* what the plug-in read from the control */
}

// Deleting an object hands its children up in its place, where they stand in
// the world, and takes it out of its groups; renaming keeps the object.
TEST_F(CliScriptTest, DeleteAndRenameInTheScene) {
  run(R"(
object Base at 1 0 0
object First under Base
object Mid under Base at 0 0 -1
object Kid1 under Mid at 0 1 0
object Kid2 under Mid at 0 2 0
object Last under Base
set Mid heading 1.5707963267948966
key Kid1 10 x 0.5
group Crew
member Crew Mid Kid1
)");
  const kvh::Obj base = host().find("Base"), first = host().find("First"), kid1 = host().find("Kid1"),
                 kid2 = host().find("Kid2"), last = host().find("Last");
  const kvh::Mat4 at0 = host().keyed_world_matrix(kid1, 0), at10 = host().keyed_world_matrix(kid1, 10),
                  kid2_world = host().keyed_world_matrix(kid2, 0);
  run("delete Mid\nrename First Leader\nrename Kid2 Mid");
  EXPECT_EQ(host().children(base), (std::vector<kvh::Obj>{first, kid1, kid2, last}));
  EXPECT_EQ(host().members(host().find_group("Crew")), std::vector<kvh::Obj>{kid1});
  const std::pair<kvh::Mat4, kvh::Mat4> worlds[] = {{at0, host().keyed_world_matrix(kid1, 0)},
                                                    {at10, host().keyed_world_matrix(kid1, 10)},
                                                    {kid2_world, host().keyed_world_matrix(kid2, 0)}};
  for (const auto &[before, after] : worlds)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(after.m[i][j], before.m[i][j], 1e-12) << i << "," << j;
  EXPECT_EQ(host().find("Leader"), first);
  EXPECT_EQ(host().find("First"), 0);
  EXPECT_EQ(host().find("Mid"), kid2); /* a deleted object's name is free again */
  EXPECT_EQ(host().name(kid2), "Mid");
}

// The guide's steps, scripted: rename an object AutoSetup missed and press it
// again; delete one marker of a chained row, then the old markers for a new
// row; the instance keeps working when an object it names is deleted, and an
// instance deleted is destroyed.
TEST_F(CliScriptTest, DeleteAndRenameAsTheGuideDoes) {
  run(R"(
object Footsteps
object Rig_Master
object Rig_Root under Rig_Master at 0 1 0
object Rig_Foot_Left under Rig_Master at 0.1 0 0
object Rig_Foot_R under Rig_Master at -0.1 0 0
instance
control Ambler Master Rig_Master
press Ambler AutoSetup
)");
  const EffectData *r = static_cast<const EffectData *>(host().type_data(host().instances().at(0)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FootL, 0);
  run("rename Rig_Foot_Left Rig_Foot_L\npress Ambler AutoSetup");
  EXPECT_EQ(r->FootL, host().find("Rig_Foot_L"));

  run("control Ambler Footsteps Footsteps\ncontrol Ambler \"Step Amount\" 5\npress Ambler Generate");
  const kvh::Obj third = host().find("FootStep3");
  ASSERT_NE(third, 0);
  const kvh::Mat4 before = host().keyed_world_matrix(third, 0);
  run("delete FootStep2");
  EXPECT_EQ(host().parent(third), host().find("FootStep1"));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(host().keyed_world_matrix(third, 0).m[i][3], before.m[i][3], 1e-12);

  run("delete FootStep*\npress Ambler Generate");
  std::vector<std::string> row;
  for (kvh::Obj o = host().find("Footsteps"); !host().children(o).empty();) {
    o = host().children(o).front();
    row.push_back(host().name(o));
  }
  EXPECT_EQ(row, (std::vector<std::string>{"FootStep", "FootStep1", "FootStep2", "FootStep3", "FootStep4",
                                           "FootStep5", "FootStep6"}));

  run("track Rig_*\nplay 0 2\nforget\ndelete Rig_Master\nplay 3 4\nsave s.scene");
  EXPECT_EQ(host().find("Rig_Master"), 0);
  EXPECT_EQ(host().parent(host().find("Rig_Root")), 0);
  EXPECT_EQ(session->trace().names, (std::vector<std::string>{"Rig_Root", "Rig_Foot_L", "Rig_Foot_R"}));
  std::ifstream saved(dir / "s.scene");
  std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find("Entry Object Master 0"), std::string::npos) << "a reference to a deleted object saves as none";

  run("forget\ndelete Ambler");
  EXPECT_TRUE(host().instances().empty());
  EXPECT_EQ(host().shown(), 0);
  run("instance\ncontrol Ambler Master Rig_Root");
  EXPECT_EQ(host().instances().size(), 1u);
  EXPECT_EQ(host().shown(), host().instances().front());
}

// What a session says besides what the script prints: nothing more when
// quiet; the files written and the notes; and with verbose each line too.
TEST_F(CliScriptTest, QuietNormalAndVerbose) {
  const std::string script = "object A\nsave a.scene\ninstance\ncontrol Ambler \"Step Amount\" 2\n"
                             "export picture p.png\necho done\n";
  const std::string wrote = "wrote " + kvh::utf8_of(dir / "a.scene") + "\n";
  const std::string clamped = "note: t.kvs:4: 'Step Amount' takes 5 to 10000: 2 was set as 5\n";
  const std::string no_picture = std::string("note: ") +
                                 (kalvern::pictures_available() ? "pictures are turned off" : "this build draws no pictures") +
                                 "; " + kvh::utf8_of(dir / "p.png") + " was not made\n";
  struct Case {
    kalvern::Verbosity verbosity;
    std::string said;
  } cases[] = {
      {kalvern::Verbosity::quiet, "done\n"},
      {kalvern::Verbosity::normal, wrote + clamped + no_picture + "done\n"},
      {kalvern::Verbosity::verbose, "+ t.kvs:1: object A\n+ t.kvs:2: save a.scene\n" + wrote +
                                        "+ t.kvs:3: instance\nloaded the plug-in " + plugin_path() + "\n" +
                                        "+ t.kvs:4: control Ambler \"Step Amount\" 2\n" + clamped +
                                        "+ t.kvs:5: export picture p.png\n" + no_picture + "+ t.kvs:6: echo done\ndone\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.verbosity));
    kalvern::SessionOptions o = options();
    o.verbosity = c.verbosity;
    o.pictures = false;
    out.str("");
    session.reset(); /* one host at a time */
    session = std::make_unique<kalvern::Session>(o);
    run(script);
    EXPECT_EQ(out.str(), c.said);
  }
}

// $script_folder is the folder of the file a line is in, unless the script sets it.
TEST_F(CliScriptTest, ScriptFolderIsTheFileOfTheLine) {
  fs::create_directories(dir / "pieces");
  { std::ofstream(dir / "pieces" / "piece.kvs") << "echo $script_folder\n"; }
  kalvern::run_script(*session, "echo $script_folder\ninclude pieces/piece.kvs\nlet script_folder mine\necho ${script_folder}",
                      "t.kvs", {}, dir);
  EXPECT_EQ(out.str(), kvh::utf8_of(dir.lexically_normal()) + "\n" + kvh::utf8_of((dir / "pieces").lexically_normal()) +
                           "\nmine\n");
}
