// A loaded plug-in with one instance whose panel is built and shown, and the
// small scene helpers the panel and tool tests share.
#ifndef AMBLER_TESTS_TOOLS_FIXTURE_H
#define AMBLER_TESTS_TOOLS_FIXTURE_H

#include <string>
#include <vector>

#include "plugin_fixture.h"

class ToolsTest : public PluginTest {
 protected:
  kvh::Obj inst = 0;

  void SetUp() override {
    PluginTest::SetUp();
    inst = host.create_instance();
    ASSERT_NE(inst, 0);
    ASSERT_EQ(host.build_panel(inst), 0);
    host.show(inst);
  }

  int32_t rig(const std::string &label) const { return host.find_control("Ambler", label); }
  int32_t any(const std::string &label) const { return host.find_control("AmblerAnyObject", label); }

  kvh::Obj make(const std::string &name, const std::string &type = "Null") {
    return host.create_object(type, name);
  }

  /* The character "Hero" by the rig's naming: Master, root (the COG) 1.0
     above the feet, the feet 0.1 to each side, and the other parts below
     the root.  Answers the Master. */
  kvh::Obj make_hero() {
    static const char *const limbs[] = {"IK_ToeBall_L", "IK_ToeBall_R", "FK_Toe_L",      "FK_Toe_R",
                                        "FK_Hip",       "FK_Chest",     "FK_UpperArm_L", "FK_LowerArm_L",
                                        "FK_Hand_L",    "FK_UpperArm_R", "FK_LowerArm_R", "FK_Hand_R",
                                        "IK_Toe_L",     "IK_Toe_R"};
    kvh::Obj master = make("Hero_Master");
    kvh::Obj root = make("Hero_Root");
    host.set_parent(root, master);
    host.set_static(root, 1, 1.0);
    for (const char *side : {"Hero_Foot_L", "Hero_Foot_R"}) {
      kvh::Obj foot = make(side);
      host.set_parent(foot, master);
      host.set_static(foot, 0, side[10] == 'L' ? 0.1 : -0.1);
    }
    for (const char *limb : limbs) host.set_parent(make(std::string("Hero_") + limb), root);
    return master;
  }

  // The markers below `root`, following first children.
  std::vector<kvh::Obj> chain(kvh::Obj root) const {
    std::vector<kvh::Obj> out;
    for (std::vector<kvh::Obj> c = host.children(root); !c.empty(); c = host.children(c.front()))
      out.push_back(c.front());
    return out;
  }

  static std::string quoted(const std::string &text) { return "\"" + text + "\""; }
};

#endif
