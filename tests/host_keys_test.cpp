// Key handles, marking and sweeping in the substitute host.
#include "support/fake_module.h"

namespace {

class HostKeys : public FakeModuleTest {
 protected:
  kvfn_fxKeyCreate create = fn<kvfn_fxKeyCreate>("fxKeyCreate", 0x4);
  kvfn_fxKeyDelete del = fn<kvfn_fxKeyDelete>("fxKeyDelete", 0x4);
  kvfn_fxMotionNumKeys num = fn<kvfn_fxMotionNumKeys>("fxMotionNumKeys", 0x4);
  kvfn_fxKeyChannelsGet kget = fn<kvfn_fxKeyChannelsGet>("fxKeyChannelsGet", 0x4);
  kvfn_fxKeyEditEnd edit_end = fn<kvfn_fxKeyEditEnd>("fxKeyEditEnd", 0x4);
  int32_t count(kvh::Obj o) {
    int32_t n = -1;
    num(o, &n, 0);
    return n;
  }
};

TEST_F(HostKeys, CreateAnswersOneOrTwoWithFrameOrderedIndices) {
  kvh::Obj o = host.create_object("Null", "K");
  int32_t k = -1;
  EXPECT_EQ(create(o, 20.0, &k, 0), 1);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(create(o, 10.0, &k, 0), 1);
  EXPECT_EQ(k, 1);  // inserted before the key at 20
  EXPECT_EQ(create(o, 20.0 + 1e-9, &k, 0), 2);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(create(o, 0.0, &k, 0), 2);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(count(o), 3);
}

TEST_F(HostKeys, MarkedKeysKeepIndicesUntilEditEnd) {
  kvh::Obj o = host.create_object("Null", "K");
  for (int f : {10, 20}) host.set_key(o, f, 0, f);
  ASSERT_EQ(del(o, 0, 0), 1);
  ASSERT_EQ(del(o, 1, 0), 1);
  EXPECT_EQ(count(o), 3);
  double v = -1;
  ASSERT_EQ(kget(o, 2, 0, &v, 0), 1);
  EXPECT_EQ(v, 20);
  edit_end(0, o, 0);
  EXPECT_EQ(count(o), 1);
  EXPECT_EQ(host.key_frame(o, 0), 20);
}

TEST_F(HostKeys, SweepKeepsTheFirstKeyWhenAllAreMarked) {
  kvh::Obj o = host.create_object("Null", "K");
  host.set_key(o, 10, 0, 1);
  inside_call(0, [&] {
    del(o, 0, 0);
    del(o, 1, 0);
    EXPECT_EQ(count(o), 2);  // still there during the call that marked them
  });
  EXPECT_EQ(count(o), 1);  // swept when that call returned
  EXPECT_EQ(host.key_frame(o, 0), 0);
}

TEST_F(HostKeys, MarksOfAnOuterCallOutliveANestedCall) {
  kvh::Obj o = host.create_object("Null", "K");
  host.set_key(o, 10, 0, 1);
  host.set_key(o, 20, 0, 2);
  fn<kvfn_fxCC_Block>("fxCC_Block", 0x8)("B", 0, 0, 0);
  kv_control_fn nothing = [](int32_t, kv_obj, void *, uint64_t) -> int32_t { return 0; };
  int32_t button = fn<kvfn_fxCC_Button>("fxCC_Button", 0x8)("Nested", nothing, 0, 10);
  inside_call(0, [&] {
    del(o, 1, 0);
    host.press(button);  // a nested call into the module returns
    EXPECT_EQ(count(o), 3);
  });
  EXPECT_EQ(count(o), 2);
  EXPECT_EQ(host.key_frame(o, 1), 20);
}

}  // namespace
