// "AutoSetup": the prefix rule, the seventeen lookups and the fields they set.
#include <map>
#include <string>
#include <vector>

#include "support/tools_fixture.h"

namespace {

// Rig part, the control that shows it (rig block), and the name the lookup asks for.
struct Part {
  const char *control;
  const char *pattern; // "%s..." rows are formatted with the prefix
  const char *name;
};

const std::vector<Part> Parts = {
    {"COG", "%sRoot", nullptr},          {"FootL", "%sFoot_L", nullptr},
    {"FootR", "%sFoot_R", nullptr},      {"BallL", nullptr, "IK_ToeBall_L"},
    {"BallR", nullptr, "IK_ToeBall_R"},  {"FKToeL", nullptr, "FK_Toe_L"},
    {"FKToeR", nullptr, "FK_Toe_R"},     {"UpperArmL", nullptr, "FK_UpperArm_L"},
    {"UpperArmR", nullptr, "FK_UpperArm_R"}, {"LowerArmL", nullptr, "FK_LowerArm_L"},
    {"LowerArmR", nullptr, "FK_LowerArm_R"}, {"HandL", nullptr, "FK_Hand_L"},
    {"HandR", nullptr, "FK_Hand_R"},     {"IKToeL", nullptr, "IK_Toe_L"},
    {"IKToeR", nullptr, "IK_Toe_R"},     {"Hip", nullptr, "FK_Hip"},
    {"Chest", nullptr, "FK_Chest"},
};

std::string part_name(const Part &p, const std::string &prefix) {
  return p.pattern ? prefix + (p.pattern + 2) : prefix + p.name;
}

class AutoSetupTest : public ToolsTest {
 protected:
  int passes() const { return gaitline() ? 2 : 1; }

  // A rig whose parts are named with the prefix; `skip` names parts left out.
  kvh::Obj build_rig(const std::string &master_name, const std::string &prefix,
                     const std::string &skip = "") {
    kvh::Obj master = make(master_name);
    for (const Part &p : Parts)
      if (part_name(p, prefix) != skip) make(part_name(p, prefix));
    return master;
  }

  kvh::Obj shown(const char *control) const { return host.control(rig(control))->obj_value; }
};

}  // namespace

struct PrefixCase {
  const char *master;
  const char *prefix;
};

// Rows 1 to 3 ask for the formatted name without a prefix, rows 4 to 17 for
// the fixed name with the prefix; every part is found and shown.
TEST_F(AutoSetupTest, PrefixRuleAndLookups) {
  const std::vector<PrefixCase> cases = {
      {"Bob_Master", "Bob_"}, {"Rig", "Rig"}, {"A_B_C", "A_"}, {"_Lead", "_"}};
  for (const PrefixCase &c : cases) {
    SCOPED_TRACE(c.master);
    kvh::Host fresh;
    // Each case in a scene of its own, so no other rig's names interfere.
      ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    fresh.show(i);
    kvh::Obj master = fresh.create_object("Null", c.master);
    std::map<std::string, kvh::Obj> objects;
    for (const Part &p : Parts) objects[p.control] = fresh.create_object("Null", part_name(p, c.prefix));
    fresh.set_control_obj(fresh.find_control("Ambler", "Master"), master);
    fresh.set_call_log(true);
    fresh.press("Ambler", "AutoSetup");

    std::vector<kvh::CallRecord> finds = fresh.calls_named("fxObjectFind");
    ASSERT_EQ(finds.size(), 17u * passes());
    for (size_t r = 0; r < Parts.size(); ++r) {
      const Part &p = Parts[r];
      std::string expected = std::to_string(master) + ", " +
                             (p.pattern ? "null, " + quoted(part_name(p, c.prefix))
                                        : quoted(c.prefix) + ", " + quoted(p.name)) +
                             ", 0";
      EXPECT_EQ(finds[r].args, expected) << "row " << r + 1;
      EXPECT_EQ(fresh.control(fresh.find_control("Ambler", p.control))->obj_value, objects[p.control])
          << p.control;
    }
    EXPECT_EQ(fresh.control(fresh.find_control("Ambler", "Master"))->obj_value, master);
  }
}

TEST_F(AutoSetupTest, MissingPartClearsItsFieldAndTwiceIsTheSame) {
  kvh::Obj master = build_rig("Bob_Master", "Bob_", "Bob_FK_Hand_R");
  kvh::Obj stale = make("Stale");
  host.set_control_obj(rig("HandR"), stale);
  host.set_control_obj(rig("Master"), master);
  kvh::Obj footsteps = make("Steps");
  host.set_control_obj(rig("Footsteps"), footsteps);
  host.press("Ambler", "AutoSetup");
  EXPECT_EQ(shown("HandR"), 0);
  EXPECT_EQ(shown("HandL"), host.find("Bob_FK_Hand_L"));
  EXPECT_EQ(shown("Footsteps"), footsteps);
  EXPECT_EQ(shown("Master"), master);
  std::map<std::string, kvh::Obj> once;
  for (const Part &p : Parts) once[p.control] = shown(p.control);
  host.press("Ambler", "AutoSetup");
  for (const Part &p : Parts) EXPECT_EQ(shown(p.control), once[p.control]) << p.control;
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(AutoSetupTest, WithoutMasterOnlyTheMessage) {
  kvh::Obj cog = make("SomeCog");
  host.set_control_obj(rig("COG"), cog);
  host.set_call_log(true);
  host.press("Ambler", "AutoSetup");
  ASSERT_EQ(host.messages().size(), static_cast<size_t>(passes()));
  for (const kvh::Message &m : host.messages()) {
    EXPECT_EQ(m.title, "AutoSetup");
    EXPECT_EQ(m.flags, 0x400u);
    EXPECT_EQ(m.text, "You have to select a the master object first");
  }
  EXPECT_EQ(host.count_calls("fxObjectFind"), 0u);
  EXPECT_EQ(host.count_calls("fxInterfaceUpdate"), static_cast<size_t>(passes()));
  EXPECT_EQ(shown("COG"), cog);
}

// Gaitline runs the whole procedure twice per press, each pass starting with
// a refresh.
TEST_F(AutoSetupTest, PassesPerPress) {
  kvh::Obj master = build_rig("Bob_Master", "Bob_");
  host.set_control_obj(rig("Master"), master);
  host.set_call_log(true);
  host.press("Ambler", "AutoSetup");
  std::vector<std::string> order;
  for (const kvh::CallRecord &c : host.calls())
    if (c.name == "fxInterfaceUpdate" || c.name == "fxObjectFind" || c.name == "fxConGetObj")
      if (order.empty() || order.back() != c.name) order.push_back(c.name);
  std::vector<std::string> pass = {"fxInterfaceUpdate", "fxConGetObj", "fxObjectFind", "fxInterfaceUpdate"};
  std::vector<std::string> expected;
  for (int i = 0; i < passes(); ++i) expected.insert(expected.end(), pass.begin(), pass.end());
  if (gaitline()) expected.erase(expected.begin() + 4); // the two refreshes run together
  EXPECT_EQ(order, expected);
  EXPECT_EQ(host.count_calls("fxInterfaceUpdate"), 3u * passes());
}

// Long Master names: the search name holds 111 characters.  Without an
// underscore the whole name is the prefix, so a name of 106 characters still
// finds "<name>Root" (110) but not "<name>Foot_L" (112), and a 199-character
// name finds no formatted part at all; rows 4 to 17 still work.
TEST_F(AutoSetupTest, LongMasterNames) {
  struct LongCase {
    size_t length;
    bool root, feet;
  };
  for (LongCase c : {LongCase{105, true, true}, LongCase{106, true, false}, LongCase{199, false, false}}) {
    SCOPED_TRACE(c.length);
    std::string name(c.length, 'M');
    name[0] = static_cast<char>('a' + c.length % 26); // a name of its own per case
    kvh::Obj master = make(name);
    kvh::Obj root = make(name + "Root");
    kvh::Obj foot = make(name + "Foot_L");
    kvh::Obj hip = make(name + "FK_Hip");
    ASSERT_EQ(host.name(master), name);
    host.set_control_obj(rig("FootL"), master); // something to be cleared
    host.set_control_obj(rig("Master"), master);
    host.press("Ambler", "AutoSetup");
    EXPECT_EQ(shown("COG"), c.root ? root : 0);
    EXPECT_EQ(shown("FootL"), c.feet ? foot : 0);
    EXPECT_EQ(shown("Hip"), hip);
  }
}
