// The user guide (docs/user-guide.md) held to the program.  Its two tables of
// controls list every control of the panel the plug-in builds, with the kind,
// range, step and default a new effect shows; and what the guide says the
// controls, buttons and channels do holds when a script uses them as an
// animator would.  Each statement is quoted from the guide, so a test fails
// both when the program stops doing it and when the guide stops saying it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kvhost.h"
#include "support/cli_session.h"

namespace {

std::string read_guide() {
  std::ifstream in(std::string(AMBLER_SOURCE_DIR) + "/docs/user-guide.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The guide's text as a reader sees it: emphasis and code marks dropped, white
// space (line breaks, indentation) run together.
std::string plain(const std::string &markdown) {
  std::string out;
  for (char c : markdown) {
    if (c == '*' || c == '`') continue;
    bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// One row of a table of controls: | Control | Kind | Range (step) | What it does |.
struct Row {
  std::vector<std::string> labels;
  std::string kind, range, what;
};

std::vector<std::string> cells(const std::string &line) {
  std::vector<std::string> out;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

// The table below the heading `heading`, each row by its labels ("FootL, FootR" is two).
std::vector<Row> control_table(const std::string &guide, const std::string &heading) {
  std::vector<Row> rows;
  size_t at = guide.find("\n" + heading + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(guide.substr(at + heading.size() + 2));
  std::string line;
  bool in_table = false;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) break;
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    std::vector<std::string> c = cells(line);
    if (c.size() != 4 || c[0] == "Control" || c[0].rfind("---", 0) == 0) continue;
    Row row{{}, c[1], c[2], plain(c[3])};
    std::istringstream labels(c[0]);
    for (std::string label; std::getline(labels, label, ',');)
      row.labels.push_back(label.substr(label.find_first_not_of(' ')));
    rows.push_back(row);
  }
  return rows;
}

std::string ascii_minus(std::string s) {
  for (size_t at; (at = s.find("\xE2\x88\x92")) != std::string::npos;) s.replace(at, 3, "-");
  return s;
}

class GuideTest : public CliSession {
 protected:
  std::string guide = read_guide();
  std::string guide_plain = plain(guide);

  // The guide says `statement` (as a reader sees it).
  void says(const std::string &statement) {
    EXPECT_NE(guide_plain.find(plain(statement)), std::string::npos)
        << "the guide no longer says \"" << statement << "\": this test checks that statement against the "
        << "program; hold the new text to the program here";
  }

  const kvh::Control &control(const std::string &block, const std::string &label) {
    int32_t handle = host().find_control(block, label);
    const kvh::Control *c = host().control(handle);
    if (!c) throw std::runtime_error("no control '" + label + "' in the block '" + block + "'");
    return *c;
  }
  kvh::Obj obj(const std::string &name) {
    kvh::Obj o = host().find(name);
    if (!o) throw std::runtime_error("no object named '" + name + "'");
    return o;
  }
  // The markers below `footsteps`, following first children.
  std::vector<kvh::Obj> chain(kvh::Obj footsteps) {
    std::vector<kvh::Obj> out;
    for (auto c = host().children(footsteps); !c.empty(); c = host().children(c.front())) out.push_back(c.front());
    return out;
  }
  kvh::Vec3 at(kvh::Obj o) { return host().keyed_world_position(o, 0); }

  // A rig named after the convention, its COG 1.0 above its feet, the feet
  // 0.1 to either side of the Master; an effect set up as the guide's first
  // steps tell (Master, AutoSetup, Footsteps).
  static constexpr const char *kRig = R"(
object Footsteps
object Hero_Master
object Hero_Root under Hero_Master at 0 1 0
object Hero_FK_Hip under Hero_Root
object Hero_FK_Chest under Hero_FK_Hip at 0 0.3 0
object Hero_FK_UpperArm_L under Hero_FK_Chest at 0.19 0.22 0
object Hero_FK_LowerArm_L under Hero_FK_UpperArm_L at 0 -0.28 0
object Hero_FK_Hand_L under Hero_FK_LowerArm_L at 0 -0.25 0
object Hero_FK_UpperArm_R under Hero_FK_Chest at -0.19 0.22 0
object Hero_FK_LowerArm_R under Hero_FK_UpperArm_R at 0 -0.28 0
object Hero_FK_Hand_R under Hero_FK_LowerArm_R at 0 -0.25 0
object Hero_Foot_L under Hero_Master at 0.1 0 0
object Hero_IK_ToeBall_L under Hero_Foot_L at 0 0 -0.12
object Hero_FK_Toe_L under Hero_IK_ToeBall_L at 0 0 -0.06
object Hero_Foot_R under Hero_Master at -0.1 0 0
object Hero_IK_ToeBall_R under Hero_Foot_R at 0 0 -0.12
object Hero_FK_Toe_R under Hero_IK_ToeBall_R at 0 0 -0.06
object Hero_IK_Toe_L under Hero_Master at 0.1 0 -0.18
object Hero_IK_Toe_R under Hero_Master at -0.1 0 -0.18
instance
control Ambler Master Hero_Master
press Ambler AutoSetup
control Ambler Footsteps Footsteps
)";
};

// The kinds of control as the guide names them.
const std::map<std::string, std::string> kKinds = {
    {"object", "ObjectPopup"}, {"choice", "Choice"}, {"number", "DragFloat"}, {"whole number", "DragInt"},
    {"button", "Button"},      {"on/off", "Bool"},   {"text", "String"}};

}  // namespace

// Every control of both blocks has a row in its block's table, every row a
// control, with the control's kind, range, step, choice items and the default
// a new effect shows ("Default 3").
TEST_F(GuideTest, TablesListEveryControlWithItsKindRangeAndDefault) {
  run("instance\n");
  for (const std::string block : {"Ambler", "AmblerAnyObject"}) {
    SCOPED_TRACE("block " + block);
    std::vector<Row> rows = control_table(guide, "### Block \"" + block + "\"");
    ASSERT_FALSE(rows.empty()) << "the guide has no table under ### Block \"" << block << "\"";
    std::map<std::string, Row> by_label;
    for (const Row &r : rows)
      for (const std::string &l : r.labels) EXPECT_TRUE(by_label.emplace(l, r).second) << l << " twice";
    const kvh::Block *shown = nullptr;
    for (const kvh::Block &b : host().blocks())
      if (b.title == block) shown = &b;
    ASSERT_NE(shown, nullptr);
    std::map<std::string, bool> seen;
    for (int32_t handle : shown->controls) {
      const kvh::Control &c = *host().control(handle);
      SCOPED_TRACE(c.label);
      seen[c.label] = true;
      auto row = by_label.find(c.label);
      if (row == by_label.end()) {
        ADD_FAILURE() << "the panel has the control '" << c.label << "', the guide's table does not";
        continue;
      }
      const Row &r = row->second;
      auto kind = kKinds.find(r.kind);
      ASSERT_NE(kind, kKinds.end()) << "kind '" << r.kind << "'";
      EXPECT_EQ(kind->second, c.kind);
      std::smatch m;
      std::string range = ascii_minus(r.range);
      if (c.kind == "Choice") {
        std::vector<std::string> items;
        std::regex quoted("\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(range.begin(), range.end(), quoted); it != std::sregex_iterator(); ++it)
          items.push_back((*it)[1]);
        EXPECT_EQ(items, c.items);
      } else if (std::regex_match(range, m, std::regex(R"((-?[0-9.]+) to (-?[0-9.]+) \(([0-9.]+)\))"))) {
        EXPECT_DOUBLE_EQ(std::stod(m[1]), c.low);
        EXPECT_DOUBLE_EQ(std::stod(m[2]), c.high);
        EXPECT_DOUBLE_EQ(std::stod(m[3]), c.step);
      } else {
        // No range in the guide: a control without one (a drag of 0 to 0 is unbounded).
        EXPECT_EQ(range, "");
        EXPECT_EQ(c.low, c.high) << "the panel gives " << c.low << " to " << c.high;
      }
      if (std::regex_search(r.what, m, std::regex(R"re(Default "([^"]+)")re"))) {
        ASSERT_EQ(c.kind, "Choice");
        ASSERT_GE(c.int_value, 0);
        ASSERT_LT(c.int_value, static_cast<int32_t>(c.items.size()));
        EXPECT_EQ(c.items[c.int_value], m[1].str()) << "the guide's default";
      } else if (std::regex_search(r.what, m, std::regex(R"(Default (-?[0-9.]+))"))) {
        double value = c.kind == "DragFloat" ? c.float_value : c.int_value;
        EXPECT_NEAR(value, std::stod(m[1]), 1e-6) << "the guide's default";
      }
    }
    for (const auto &[label, row] : by_label)
      EXPECT_TRUE(seen.count(label)) << "the guide lists '" << label << "', which the block has not";
  }
}

// Step Amount, Length and Direction shape the markers Generate makes; a new
// press adds a chain; the any-object block's Generate takes its stride from
// the COG's height alone and starts on the second foot's side.
TEST_F(GuideTest, GenerateLaysOutStepAmountPlusTwoMarkersAStrideApart) {
  says("Step Amount | whole number | 5 to 10000 (1) | Generate: markers made = Step Amount + 2 (the panel starts "
       "at 0, which makes 2 markers)");
  says("Length (stride length as a share of the COG's height, 0.7 by default)");
  says("makes a new chain of \"FootStep\" markers under Footsteps; earlier markers stay");
  says("which way Generate lays out the markers");
  run(kRig);
  EXPECT_EQ(control("Ambler", "Step Amount").int_value, 0);
  run("press Ambler Generate\n");
  std::vector<kvh::Obj> first = chain(obj("Footsteps"));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(host().name(first[0]), "FootStep");
  run(R"(
object Row2
control Ambler Footsteps Row2
control Ambler "Step Amount" 12
control Ambler Length 0.5
control Ambler Direction "Positive Z"
press Ambler Generate
control Ambler Direction "Negative Z"
press Ambler Generate
)");
  std::vector<kvh::Obj> forward = chain(obj("Row2"));
  EXPECT_EQ(forward.size(), 14u);
  ASSERT_EQ(host().children(obj("Row2")).size(), 2u) << "a second press adds a chain beside the first";
  std::vector<kvh::Obj> back = chain(host().children(obj("Row2"))[1]);
  back.insert(back.begin(), host().children(obj("Row2"))[1]);
  ASSERT_EQ(back.size(), 14u);
  for (size_t i = 1; i < 14; ++i) {
    EXPECT_NEAR(at(forward[i])[2] - at(forward[i - 1])[2], 0.5, 1e-6) << "COG height 1 x Length 0.5";
    EXPECT_NEAR(at(back[i])[2] - at(back[i - 1])[2], -0.5, 1e-6) << "Negative Z";
  }

  says("StepAmount | whole number | 0 to 10000 (1) | Generate: markers made = StepAmount + 2");
  says("makes markers: stride = COG height × 0.9");
  run(R"(
object Row3
control Ambler Footsteps Row3
control AmblerAnyObject COG Hero_Root
control AmblerAnyObject "Start foot" Hero_Foot_L
control AmblerAnyObject "Scnd foot" Hero_Foot_R
control AmblerAnyObject Direction "Positive Z"
control AmblerAnyObject StepAmount 3
press AmblerAnyObject Generate
)");
  std::vector<kvh::Obj> any = chain(obj("Row3"));
  ASSERT_EQ(any.size(), 5u);
  EXPECT_NEAR(at(any[0])[2], 0.9, 1e-6);
  EXPECT_NEAR(at(any[4])[2], 4.5, 1e-6);
}

// Step Width and Direction place the markers sideways: in the Ambler block
// either side of Footsteps by half a foot's offset times Step Width, in the
// any-object block a step across by the distance between the feet; walking
// "Positive Z" turns the character round, so each foot's side swaps.
TEST_F(GuideTest, StepWidthLaysTheMarkersAsWideAsTheGuideSays) {
  says("Step Width | number | −5 to 5 (0.05) | Generate: factor on the feet's sideways distance from the Master. The "
       "markers alternate either side of Footsteps by each foot's offset from the Master × Step Width ÷ 2, so 2 lays "
       "them as wide as the rig's own stance (with Footsteps below the Master), 1 half as wide, 0 every marker on "
       "one line. Default 1");
  says("Step Width (2 lays the markers as wide as the rig's own stance; the default 1 lays them half as wide)");
  says("The character faces its travel (a rig is built facing −Z), so walking \"Positive Z\" it is turned round and "
       "Generate puts each foot's markers on the other side of Footsteps");
  run(kRig);
  int row = 0;
  for (const char *direction : {"Negative Z", "Positive Z"}) {
    for (double width : {0.0, 1.0, 2.0}) {
      SCOPED_TRACE(std::string(direction) + ", Step Width " + std::to_string(width));
      std::string name = "Row" + std::to_string(++row);
      run("object " + name + "\ncontrol Ambler Footsteps " + name + "\ncontrol Ambler Direction \"" + direction +
          "\"\ncontrol Ambler \"Step Width\" " + std::to_string(width) + "\ncontrol Ambler \"Step Amount\" 5\n"
          "press Ambler Generate\n");
      std::vector<kvh::Obj> markers = chain(obj(name));
      ASSERT_EQ(markers.size(), 7u);
      double turned = std::string(direction) == "Positive Z" ? -1 : 1;
      for (size_t i = 0; i < markers.size(); ++i) {
        double side = i % 2 == 0 ? -0.1 : 0.1;  // the first marker is the right foot's
        EXPECT_NEAR(at(markers[i])[0], turned * side * width / 2, 1e-6) << "marker " << i + 1;
      }
    }
  }

  says("StepWidth | number | −1 to 1 (0.05) | Generate: factor on the two feet's sideways distance. 1 keeps the "
       "group's own stance: place Footsteps where the start foot starts; each marker steps across from the other "
       "foot's spot by the distance between the feet, on the side the walk turned to its Direction puts it. 0 puts "
       "every marker on one line");
  new_session();
  run(R"(
object Critter
object Body under Critter at 0 1 0
object LF under Critter at 0.15 0 0
object RF under Critter at -0.15 0 0
instance
control AmblerAnyObject Master Critter
control AmblerAnyObject COG Body
control AmblerAnyObject "Start foot" LF
control AmblerAnyObject "Scnd foot" RF
control AmblerAnyObject StepAmount 4
)");
  for (const char *direction : {"Negative Z", "Positive Z"}) {
    for (double width : {0.0, 1.0}) {
      SCOPED_TRACE(std::string(direction) + ", StepWidth " + std::to_string(width));
      std::string name = "Row" + std::to_string(++row);
      run("object " + name + " at 0.15 0 0\ncontrol AmblerAnyObject Footsteps " + name +
          "\ncontrol AmblerAnyObject Direction \"" + direction + "\"\ncontrol AmblerAnyObject StepWidth " +
          std::to_string(width) + "\npress AmblerAnyObject Generate\n");
      std::vector<kvh::Obj> markers = chain(obj(name));
      ASSERT_EQ(markers.size(), 6u);
      double across = (std::string(direction) == "Positive Z" ? 0.3 : -0.3) * width;  // the Scnd foot's side first
      for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_NEAR(at(markers[i])[0], 0.15 + (i % 2 == 0 ? across : 0.0), 1e-6) << "marker " << i + 1;
    }
  }
}

// A field of both blocks is one setting; AutoSetup fills the rig's fields.
TEST_F(GuideTest, BothBlocksShowOneSettingAndAutoSetupFillsTheRig) {
  says("a field that appears in both blocks (Master, COG, the two feet, Footsteps, Direction, step width, step "
       "amount and the timing) is one setting shown twice, so a change in one block shows in the other");
  says("AutoSetup | button | | fills every object field but Master and Footsteps from the Master's name");
  run("object Hero_Master\nobject Hero_Foot_L\nobject Hero_Root\ninstance\ncontrol Ambler Master Hero_Master\n"
      "press Ambler AutoSetup\n");
  EXPECT_EQ(control("AmblerAnyObject", "Start foot").obj_value, obj("Hero_Foot_L"));
  EXPECT_EQ(control("Ambler", "Footsteps").obj_value, 0);
  new_session();
  run(kRig);
  for (int32_t handle : host().blocks().front().controls) {
    const kvh::Control &c = *host().control(handle);
    if (c.kind == "ObjectPopup" && c.label != "Footsteps") {
      EXPECT_NE(c.obj_value, 0) << c.label << " is left empty by AutoSetup";
    }
  }
  run(R"(
control AmblerAnyObject StepWidth 0.5
control AmblerAnyObject StepAmount 7
control AmblerAnyObject "Scnd foot" Hero_FK_Hip
control Ambler Direction "Negative Z"
)");
  host().refresh();
  EXPECT_FLOAT_EQ(control("Ambler", "Step Width").float_value, 0.5f);
  EXPECT_EQ(control("Ambler", "Step Amount").int_value, 7);
  EXPECT_EQ(control("Ambler", "FootR").obj_value, obj("Hero_FK_Hip"));
  EXPECT_EQ(control("AmblerAnyObject", "Direction").int_value, 1);
}

// Parent Steps re-hangs the markers there are when it is switched, each in its
// place; Generate chains whatever it shows; it is not saved.
TEST_F(GuideTest, ParentStepsRehangsTheMarkersThereAre) {
  says("re-hangs the markers below Footsteps when you switch it, each keeping its place. Off: every marker hangs "
       "directly below Footsteps, so each moves on its own. On: they are chained again, each the child of the one "
       "before in their order, so moving one moves all that follow");
  says("Generate always makes a chain, whatever the switch shows, and markers made later are not re-hung");
  says("Shows on in a new effect and after a scene is loaded, whatever the markers' hierarchy; it is not saved "
       "with the scene");
  run(kRig);
  EXPECT_EQ(control("Ambler", "Parent Steps").int_value, 1);
  run("control Ambler \"Step Amount\" 5\npress Ambler Generate\n");
  kvh::Obj footsteps = obj("Footsteps");
  std::vector<kvh::Obj> markers = chain(footsteps);
  ASSERT_EQ(markers.size(), 7u);
  std::vector<kvh::Vec3> places;
  for (kvh::Obj m : markers) places.push_back(at(m));
  auto in_place = [&] {
    for (size_t i = 0; i < markers.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(at(markers[i])[a], places[i][a], 1e-9) << "marker " << i;
  };

  run("control Ambler \"Parent Steps\" off\n");
  EXPECT_EQ(host().children(footsteps), markers) << "every marker directly below Footsteps, in order";
  in_place();
  run("press Ambler Generate\n");  // while the switch shows off
  std::vector<kvh::Obj> below = host().children(footsteps);
  ASSERT_EQ(below.size(), 8u);
  EXPECT_EQ(chain(below[7]).size(), 6u) << "Generate makes a chain while Parent Steps is off";

  run("save steps.scene\n");
  new_session();
  run("load steps.scene\n");
  EXPECT_EQ(control("Ambler", "Parent Steps").int_value, 1) << "after loading, whatever the saved hierarchy";
  EXPECT_EQ(host().children(obj("Footsteps")).size(), 8u) << "loading leaves the markers as they were saved";

  new_session();
  run(kRig);
  run("control Ambler \"Step Amount\" 5\npress Ambler Generate\ncontrol Ambler \"Parent Steps\" off\n"
      "control Ambler \"Parent Steps\" on\n");
  EXPECT_EQ(chain(obj("Footsteps")).size(), 7u) << "chained again";
  markers = chain(obj("Footsteps"));
  in_place();
}

// The timing settings: AutoTimingFrame deletes the Master's keys and shows the
// last value entered anywhere; Cycle steps is one value, reset by a new effect.
TEST_F(GuideTest, TimingSettingsAreSharedAsTheGuideSays) {
  says("Changing it deletes the Master's keys (they were laid out for the old timing). The field shows the value "
       "last entered in any Ambler effect");
  says("One value for every Ambler effect in the scene; adding an Ambler effect sets it back to 2");
  run(kRig);
  run("key Hero_Master 10 x 1\nkey Hero_Master 20 x 2\ninstance Second\nshow Ambler\n"
      "control Ambler AutoTimingFrame 30\n");
  EXPECT_EQ(host().key_count(obj("Hero_Master")), 1) << "the Master's keys are gone (the host keeps one)";
  EXPECT_EQ(host().keyed_value(obj("Hero_Master"), 0, 20), 0.0);
  run("show Second\n");
  EXPECT_EQ(control("Ambler", "AutoTimingFrame").int_value, 30) << "entered in the other effect";

  run("control Ambler \"Cycle steps\" 6\nshow Second\n");
  EXPECT_EQ(control("Ambler", "Cycle steps").int_value, 6);
  run("instance Third\n");
  EXPECT_EQ(control("Ambler", "Cycle steps").int_value, 2);
  run("show Ambler\n");
  EXPECT_EQ(control("Ambler", "Cycle steps").int_value, 2) << "for every effect";
}

// Group, Record Walk and the slider it makes.
TEST_F(GuideTest, GroupAndRecordWalkAsTheGuideSays) {
  says("A name that no group has gives the message \"Sorry, no group found by the name ...\"");
  says("Each member's keys move onto a new null below it (named member_ProxyNull), as motion relative to "
       "where the member stands at frame 0, and a slider AmblerAnyObjectSlider appears with the channels "
       "\"StartFoot\", \"ReleaseFoot\" and Walk");
  says("Walk (0 to 1, default 1)");
  run(R"(
object Footsteps
object Critter
object Body under Critter at 0 1 0
object Head under Body at 0 0.4 0.2
object LF under Critter at 0.15 0 0
object RF under Critter at -0.15 0 0
key Head 12 y 0.5
key Head 24 y 0.4
group Walkers
member Walkers Head LF RF
instance
control AmblerAnyObject Master Critter
control AmblerAnyObject COG Body
control AmblerAnyObject "Start foot" LF
control AmblerAnyObject "Scnd foot" RF
control AmblerAnyObject Footsteps Footsteps
control AmblerAnyObject Group Nobody
expect message Error "Sorry, no group found by the name Nobody"
control AmblerAnyObject Group Walkers
press AmblerAnyObject "Record Walk"
)");
  kvh::Obj head = obj("Head"), proxy = obj("Head_ProxyNull");
  EXPECT_EQ(host().parent(proxy), head);
  EXPECT_NEAR(host().keyed_value(proxy, 1, 12), 0.1, 1e-9) << "relative to frame 0";
  kvh::Obj slider = obj("AmblerAnyObjectSlider");
  EXPECT_EQ(host().channel_name(slider, 0), "StartFoot");
  EXPECT_EQ(host().channel_name(slider, 1), "ReleaseFoot");
  EXPECT_EQ(host().channel_name(slider, 2), "Walk");
  EXPECT_DOUBLE_EQ(host().static_value(slider, 2), 1.0);
}

// Speed, PlaceFoot and ReleaseFoot: the channels' defaults, a stride in
// AutoTimingFrame frames at Speed 0.5, and the feet on the first two spots
// before the walk starts.
TEST_F(GuideTest, SpeedWalksAStrideInAutoTimingFrameFrames) {
  says("The effect object has three channels you can key like any other: Speed, PlaceFoot and ReleaseFoot. At "
       "Speed 0.5 the character walks one stride (two steps) in AutoTimingFrame frames (24 by default); at 1.0 "
       "twice as fast.");
  says("ReleaseFoot (0.6 by default)");
  says("PlaceFoot (0.5 by default)");
  says("Before the walk starts, at Speed 0, or with a negative Speed that would walk back past the start, the "
       "character stands at the start of its markers, its feet on the first two spots (the Footsteps object and "
       "the first marker).");
  run(std::string(kRig) + R"(
control Ambler "Step Amount" 20
control Ambler "Step Width" 2
press Ambler Generate
walks walks
dialog walks/Stroll.txt
press Ambler "Add Walk"
)");
  kvh::Obj effect = obj("Ambler");
  EXPECT_DOUBLE_EQ(host().static_value(effect, host().find_channel(effect, "ReleaseFoot")), 0.6);
  EXPECT_DOUBLE_EQ(host().static_value(effect, host().find_channel(effect, "PlaceFoot")), 0.5);
  EXPECT_EQ(control("Ambler", "AutoTimingFrame").int_value, 24);
  const double stride = 2 * 0.7;  // two steps of COG height 1 x Length 0.7
  kvh::Obj master = obj("Hero_Master"), left = obj("FootLeftParent"), right = obj("FootRightParent");
  auto z_at = [&](double frame) {
    host().evaluate(frame);
    return host().world_position(master)[2];
  };

  run("key Ambler 0 Speed 0\n");
  host().evaluate(10);
  kvh::Vec3 l = host().world_position(left), r = host().world_position(right);
  kvh::Vec3 spot0 = at(obj("Footsteps")), spot1 = at(chain(obj("Footsteps"))[0]);
  for (int a : {0, 2}) {
    EXPECT_NEAR(l[a], spot0[a], 1e-6) << "the left foot on Footsteps";
    EXPECT_NEAR(r[a], spot1[a], 1e-6) << "the right foot on the first marker";
  }

  run("key Ambler 0 Speed 0.5\n");
  EXPECT_NEAR(std::fabs(z_at(48) - z_at(24)), stride, 1e-3) << "one stride in 24 frames at Speed 0.5";
  run("key Ambler 0 Speed 1\n");
  EXPECT_NEAR(std::fabs(z_at(36) - z_at(24)), stride, 1e-3) << "one stride in 12 frames at Speed 1";
}

// The sample walks the guide lists are the walk files the zip takes
// (every file of examples/walks), and their number is the one it says.
TEST_F(GuideTest, SampleWalksAreTheFilesTheZipHolds) {
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(std::string(AMBLER_SOURCE_DIR) + "/examples/walks"))
    if (e.path().extension() == ".txt") files.push_back(e.path().stem().string());
  std::sort(files.begin(), files.end());
  static const char *const kCounts[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};
  ASSERT_LT(files.size(), std::size(kCounts));
  says(std::string("The folder walks of the zip holds ") + kCounts[files.size()] + " walk files for Add Walk");
  std::vector<std::string> listed;
  size_t at = guide.find("## The sample walks");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(guide.substr(at));
  for (std::string line; std::getline(in, line) && line.rfind("## The panel", 0) != 0;) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(\| \*([A-Za-z]+)\* \|.*)"))) listed.push_back(m[1]);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, files);
}
