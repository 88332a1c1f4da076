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
