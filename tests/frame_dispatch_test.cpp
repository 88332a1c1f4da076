// The access callback's dispatch, seen through the calls the module makes.
#include <gtest/gtest.h>

#include <string>

#include "kvhost.h"
#include "support/plugin_fixture.h"

namespace {

// Sends message type and subcode pairs to the loaded module and judges each by the returned value
// and by the host calls it caused. SetUp creates one instance first and only then turns on and
// empties the call log, so the calls made for the instance stay out of the checks. The loops empty
// the log again before each send, which ties a failure to a single pair.
class Dispatch : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    instance = host.create_instance();
    ASSERT_NE(instance, 0);
    host.set_call_log(true);
    host.clear_calls();
  }
  kvh::Obj instance = 0;
};

TEST_F(Dispatch, AppearanceOnlyForSubcode256) {
  EXPECT_EQ(host.send(30, 256, instance), 0);
  ASSERT_EQ(host.calls().size(), 3u);
  EXPECT_EQ(host.calls()[0].name, "fxInitEffectManipulator");
  EXPECT_EQ(host.calls()[0].args, "\"EditSlider\", 0");
  EXPECT_EQ(host.calls()[1].name, "fxInitEffectColor");
  EXPECT_EQ(host.calls()[1].args, "204, 204, 153");
  EXPECT_EQ(host.calls()[2].name, "fxInitEffectTool");
  EXPECT_EQ(host.calls()[2].args, "\"Null\", 0");

  // The last two values have 256 in their low 32 bits, so a handler that cut the subcode to 32
  // bits would wrongly answer them.
  for (uint64_t sub : {0ull, 1ull, 257ull, 0x100000100ull, 0xFFFFFFFF00000100ull}) {
    host.clear_calls();
    EXPECT_EQ(host.send(30, sub, instance), 0);
    EXPECT_TRUE(host.calls().empty()) << sub;
  }
}

TEST_F(Dispatch, OtherMessagesAndSubcodesDoNothing) {
  struct Case {
    int32_t type;
    uint64_t sub;
  };
  // Type 10 acts on 256 and type 11 on bits such as 4 and 2048, so {10, 4} and {10, 2048} catch
  // subcodes mixed up between types.
  const Case cases[] = {{10, 1}, {10, 4}, {10, 2048}, {10, 0x100000100ull}, {11, 2}, {11, 0},
                        {11, 0x100000001ull}, {29, 2}, {29, 0}, {9, 256}, {-1, 256}, {31, 256},
                        {1000, 1}};
  for (const Case &c : cases) {
    host.clear_calls();
    EXPECT_EQ(host.send(c.type, c.sub, instance), 0) << c.type << "/" << c.sub;
    EXPECT_TRUE(host.calls().empty()) << c.type << "/" << c.sub;
  }
  for (int32_t type = 12; type <= 28; ++type) {
    host.clear_calls();
    EXPECT_EQ(host.send(type, 256, instance), 0) << type;
    EXPECT_TRUE(host.calls().empty()) << type;
  }
}

TEST_F(Dispatch, HandlersWithoutARecord) {
  // An object the module never made an instance of carries no record.
  kvh::Obj stranger = host.create_object("Null", "Stranger");
  // Without a record the answer depends on the subcode: 1 here, but 0 for type 11 with subcode 4.
  EXPECT_EQ(host.send(10, 256, stranger), 1);
  EXPECT_EQ(host.send(11, 4, stranger), 0);
  EXPECT_EQ(host.send(11, 2048, stranger), 1);
  EXPECT_EQ(host.send(11, 4096, stranger), 1);
  EXPECT_EQ(host.send(29, 2, stranger), 0);
  EXPECT_TRUE(host.unexpected_calls().empty());
}

}  // namespace
