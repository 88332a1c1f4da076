// A host may load and unload the plug-in many times in one process.  A
// Windows process has 1088 thread-local slots: a walk import must not take
// one that outlives the plug-in, or the thousandth load would stop the host.
// (The 32-bit build's runtime takes a slot of its own at every load, for its
// exception tables, which no code of the plug-in can give back; only the
// 64-bit build is free of that.)
#include <gtest/gtest.h>

#include "support/cli_session.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

class ImportReload : public CliSession {};

}  // namespace

TEST_F(ImportReload, LeavesNoThreadLocalSlotTaken) {
#if !defined(_WIN64)
  GTEST_SKIP() << "thread-local slots are counted in the 64-bit Windows build";
#else
  const std::string import_walk =
      "include Z:" AMBLER_SOURCE_DIR "/examples/scenes/rig.kvs\n"
      "walks walks\n"
      "dialog walks/Stroll.txt\n"
      "press Ambler \"Add Walk\"\n";
  DWORD first = 0;
  for (int i = 0; i < 6; ++i) {
    new_session(); /* a fresh copy of the plug-in, loaded anew */
    run(import_walk);
    session.reset(); /* and unloaded */
    DWORD slot = TlsAlloc(); /* the lowest free slot */
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    TlsFree(slot);
    if (i == 0) first = slot;
    else EXPECT_EQ(slot, first) << "after " << i + 1 << " loads";
  }
#endif
}
