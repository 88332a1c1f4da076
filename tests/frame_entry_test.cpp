// Loading the module: the entry's checks, the resolver's lookups and the
// missing-name failure, as the host sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvhost.h"
#include "support/plugin_fixture.h"

namespace {

// Loads the plug-in into a substitute host and checks what the host saw: the entry's result code,
// the names looked up, the messages shown and the registration. Each test sets up its host before
// calling load, because entry words, omitted names and lookup filters must be in place when the
// entry runs. The expected lookups come from the host's own served list, less the names one
// flavour leaves out, so order and group bits are compared entry by entry.
bool gaitline() { return plugin_flavour() == "gaitline"; }

// The names the 32-bit flavour does not ask for.
const std::vector<std::string> GaitlineOmits = {
    "fxObjectLoad", "fxObjectCreateInstance", "fxWorldScreenConversion", "fxPointSelect_Set",
    "fxPointSelect_Check", "fxPointSelect_Clear", "fxPointSelect_ClearAll", "fxKeyTCBGet",
    "fxKeyTCBSet", "fxGetItemEditMode", "fxGetItemListGroup", "fxKeyMove",
    "fxKeyChannelsSetBezierHandleOut", "fxKeyChannelsSetBezierHandleIn",
    "fxKeyChannelsGetBezierHandleOut", "fxKeyChannelsGetBezierHandleIn",
    "fxKeyFrameSetBezierHandleIn", "fxKeyFrameSetBezierHandleOut", "fxKeyFrameGetBezierHandleIn",
    "fxKeyFrameGetBezierHandleOut", "fxEffectFirst", "fxEffectNext", "MetaNURBGetSubPoints",
    "fxVarCopy", "fxVarFind", "fxVarGetName", "fxVarFirst", "fxVarNext", "fxVarPrev", "fxVarParent",
    "fxVarChildFirst", "fxGetVarChannel", "fxGetVarChanBlendOp", "fxSetVarChanBlendOp",
    "fxGetVariableStatus", "fxSetVariableStatus", "fxGetVariableEvalOrder",
    "fxSetVariableEvalOrder", "fxVarSetParent", "fxHandleSetPixelSize", "fxHandleHAlignSet",
    "fxHandleVAlignSet"};

// Matches whole names only. The list holds 42 names, which is the gap between the 708 lookups of
// one flavour and the 666 of the other.
bool omitted_by_gaitline(const std::string &name) {
  for (const auto &n : GaitlineOmits)
    if (n == name) return true;
  return false;
}

// Kind comes first here, while set_entry_words takes the version first; swapping the two would
// still compile, as both are int32_t.
struct EntryCase {
  int32_t kind;
  int32_t version;
  int32_t result;
};

class EntryCodes : public ::testing::TestWithParam<EntryCase> {};

// Result 5 stands for a refused kind and 1 for a refused version. ASSERT on library_loaded keeps a
// library that failed to load from being read as a refusal by the entry.
TEST_P(EntryCodes, KindIsCheckedBeforeVersion) {
  const EntryCase c = GetParam();
  kvh::Host host;
  host.set_entry_words(c.version, c.kind);
  kvh::EntryReport report = host.load(plugin_path());
  ASSERT_TRUE(report.library_loaded) << report.load_error;
  // Holds for refused hosts too, so the version is reported whatever the result.
  EXPECT_EQ(report.api_version, 0x103000);
  EXPECT_EQ(report.result, c.result);
  if (c.result != 0) {
    // A rejected host is asked for nothing and nothing is registered.
    EXPECT_TRUE(host.lookups().empty());
    EXPECT_EQ(host.access_callback(), nullptr);
    EXPECT_NE(report.name_buffer, "Ambler");
  }
}

// The accepted kinds 2, 0x12 and 0x7FFFFFF2 share the low hex digit 2. {0, 0} is wrong in both
// words and gives 5, which proves the order of the checks. 0x0FFFFF is one below the lowest
// accepted version, 0x100000.
INSTANTIATE_TEST_SUITE_P(Words, EntryCodes,
                         ::testing::Values(EntryCase{2, 0x100000, 0}, EntryCase{0x12, 0x100000, 0},
                                           EntryCase{3, 0x100000, 5}, EntryCase{2, 0x0FFFFF, 1},
                                           EntryCase{2, 0xF00000, 0}, EntryCase{0, 0, 5},
                                           EntryCase{2, 0, 1}, EntryCase{0x7FFFFFF2, 0x7FFFFFFF, 0}));

TEST(Entry, RegistersAfterDeclaringMessages) {
  kvh::Host host;
  host.set_call_log(true);
  kvh::EntryReport report = host.load(plugin_path());
  ASSERT_EQ(report.result, 0);

  EXPECT_EQ(report.name_buffer, "Ambler");
  ASSERT_EQ(report.name_bytes.size(), 256u);
  // "Ambler" fills bytes 0 to 5, so the zeros start at 6; the loop ends before byte 255, which is
  // not checked.
  for (size_t i = 6; i < 255; ++i) EXPECT_EQ(report.name_bytes[i], 0) << i;

  EXPECT_EQ(host.description(), "Ambler");
  EXPECT_EQ(host.registered_name(), "Ambler");
  EXPECT_EQ(host.registered_kind(), 1);
  ASSERT_NE(host.access_callback(), nullptr);

  const auto &decls = host.access_decls();
  ASSERT_EQ(decls.size(), 3u);
  EXPECT_EQ(decls[0].type, 11);
  // A mask of subcodes: 0x1805 is 4096 + 2048 + 4 + 1.
  EXPECT_EQ(decls[0].subcodes, 0x1805u);
  EXPECT_EQ(decls[1].type, 29);
  EXPECT_EQ(decls[1].subcodes, 1u);
  EXPECT_EQ(decls[2].type, 10);
  EXPECT_EQ(decls[2].subcodes, 256u);

  // Only names are compared, in call order: the description, one fxModuleAccess for each of the
  // three declarations, then the registration.
  std::vector<std::string> order;
  for (const auto &call : host.calls()) order.push_back(call.name);
  const std::vector<std::string> expected = {"fxModuleDescription", "fxModuleAccess", "fxModuleAccess",
                                             "fxModuleAccess", "fxModuleRegister"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(host.unexpected_calls().empty());
}

TEST(Resolver, LooksUpEveryNameOnceInTableOrderWithItsGroupBit) {
  kvh::Host host;
  ASSERT_EQ(host.load(plugin_path()).result, 0);

  std::vector<std::pair<std::string, int32_t>> expected;
  // Skipping names keeps the rest in served order, so the index comparison below works for both
  // flavours.
  for (const auto &[name, group] : kvh::Host::served_names())
    if (!gaitline() || !omitted_by_gaitline(name)) expected.emplace_back(name, group);
  ASSERT_EQ(expected.size(), gaitline() ? 666u : 708u);

  const auto &lookups = host.lookups();
  // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(lookups.size(), expected.size());
  for (size_t i = 0; i < lookups.size(); ++i) {
    EXPECT_EQ(lookups[i].name, expected[i].first) << i;
    EXPECT_EQ(lookups[i].group, expected[i].second) << lookups[i].name;
  }

  // Groups in their fixed order (messages first, keyed data before data
  // blocks), with their sizes, first and last names.
  struct GroupRow {
    int32_t bit;
    int count;
    const char *first;
    const char *last;
  };
  // The counts add up to 708. Each group starts where the one before ends: 0x200 takes indices 0
  // and 1, so 0x1 with its 61 names runs from 2 to 62.
  const GroupRow groups[] = {
      {0x200, 2, "fxMessageSend", "fxMessageProgress"},
      {0x1, 61, "fxObjectSetParent", "fxObjectCreateInstance"},
      {0x2, 18, "fxMeshNumPoints", "fxPointSelect_ClearAll"},
      {0x4, 68, "fxMotionNumKeys", "fxKeyFrameGetBezierHandleOut"},
      {0x8, 91, "fxInterfaceUpdate", "fxConSetInt64"},
      {0x10, 10, "fxEffectCreate", "fxEffectNext"},
      {0x20, 104, "fxShaderCreateInput", "fxShaderProcessInput_SendData"},
      {0x80, 17, "fxFunctionRegister", "fxFunctionArgObj"},
      {0x100, 21, "fxCommandRegister", "fxExpComputeInt64"},
      {0x800, 5, "fxDataCreate", "fxDataFreeKey"},
      {0x400, 79, "fxFormatNew", "fxProcess_SendReplyFlags"},
      {0x4000, 10, "fxFrameCalculate", "fxFrameRangeSet"},
      {0x8000, 18, "fxModuleDescription", "fxModuleArgObj"},
      {0x10000, 84, "Angle", "MetaNURBGetSubPoints"},
      {0x20000, 25, "fxVarCreate", "fxVarSetParent"},
      {0x40000, 18, "fxGroupCreate", "fxGroupColorSet"},
      {0x80000, 59, "fxArmatureCreate", "fxHandleVAlignSet"},
      {0x100000, 18, "fxInitAction", "fxActionOptionsClear"},
  };
  const auto all = kvh::Host::served_names();
  ASSERT_EQ(all.size(), 708u);
  size_t at = 0;
  for (const GroupRow &g : groups) {
    // Checks the last index of the group before anything is read from the list, so a wrong count
    // fails here instead of reading past the end.
    ASSERT_LT(at + g.count - 1, all.size());
    EXPECT_EQ(all[at].first, g.first);
    EXPECT_EQ(all[at + g.count - 1].first, g.last);
    for (int i = 0; i < g.count; ++i) EXPECT_EQ(all[at + i].second, g.bit) << all[at + i].first;
    at += g.count;
  }
}

TEST(Resolver, EveryMissingNameFailsTheEntryWithOneMessage) {
  // One fresh copy of the library per name, so each run starts from zero.
  std::vector<std::string> asked;
  {
    // A complete load supplies the names this flavour really asks for, in order; the index in that
    // list then predicts how far each failing run gets.
    kvh::Host host;
    ASSERT_EQ(host.load(plugin_path()).result, 0);
    for (const auto &l : host.lookups()) asked.push_back(l.name);
  }
  ASSERT_EQ(asked.size(), gaitline() ? 666u : 708u);
  for (size_t i = 0; i < asked.size(); ++i) {
    const std::string &name = asked[i];
    kvh::Host host;
    host.omit_names({name});
    kvh::EntryReport report = host.load(plugin_path());
    ASSERT_EQ(report.result, 4) << name;
    EXPECT_EQ(host.access_callback(), nullptr) << name;
    // The resolver stops at the first name it can't get. With fxObjectSetParent left out, at index
    // 2, exactly three lookups are recorded and the last is that name.
    ASSERT_EQ(host.lookups().size(), i + 1) << name;
    EXPECT_EQ(host.lookups().back().name, name);
    // fxMessageSend is the function that would show the failure, so when it is the missing one the
    // entry still returns 4 but no message can appear.
    if (name == "fxMessageSend") {
      EXPECT_TRUE(host.messages().empty());
    } else {
      ASSERT_EQ(host.messages().size(), 1u) << name;
      EXPECT_EQ(host.messages()[0].title, "Ambler");
      EXPECT_EQ(host.messages()[0].flags, 0x500u);
      EXPECT_EQ(host.messages()[0].text, name + " could not be found!");
    }
  }
}

TEST(Resolver, OnlyTheFirstMissingNameIsReported) {
  kvh::Host host;
  // fxGroupFind is listed first on purpose: the report follows the order of lookup, not the order
  // in which names were omitted.
  host.omit_names({"fxGroupFind", "fxObjectSetParent"});
  ASSERT_EQ(host.load(plugin_path()).result, 4);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "fxObjectSetParent could not be found!");
}

// What stands between the lookup and the plug-in decides what the plug-in
// calls, while the lookup record keeps what the host itself served.
std::vector<std::string> g_caught;
// Called by the plug-in in place of fxMessageSend, so its signature and calling convention must
// match that function. It is a plain function and can't capture, hence the global list. A null
// text becomes an empty string, because std::string can't be built from null.
int32_t KV_CALL catch_message(int32_t, const char *, uint32_t, const char *text, int32_t) {
  g_caught.push_back(text ? text : "");
  return 1;
}

TEST(Resolver, LookupFilterStandsBetweenHostAndPlugin) {
  g_caught.clear();
  kvh::Host host;
  size_t filtered = 0;
  // Runs once per lookup, and what it returns is what the plug-in receives. fxMessageSend is
  // looked up before fxObjectSetParent, so the replacement is already in place when the null makes
  // the entry fail.
  host.set_lookup_filter([&](const std::string &name, int32_t, void *served) -> void * {
    ++filtered;
    if (name == "fxMessageSend") return reinterpret_cast<void *>(&catch_message);
    return name == "fxObjectSetParent" ? nullptr : served;
  });
  ASSERT_EQ(host.load(plugin_path()).result, 4);
  EXPECT_EQ(filtered, host.lookups().size());
  // The host's own message list stays empty because the text went to catch_message.
  EXPECT_TRUE(host.messages().empty());
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0], "fxObjectSetParent could not be found!");
  EXPECT_EQ(host.lookups().back().name, "fxObjectSetParent");
  // Still true although the plug-in got null: the record describes the host's answer before the
  // filter changed it.
  EXPECT_TRUE(host.lookups().back().served);
}

}  // namespace
