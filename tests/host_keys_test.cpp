// Key handles, marking and sweeping in the substitute host.
#include <cstring>

#include "scene_file.h"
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

// Once a call into the module returns, the host keeps an object's keys only
// packed (shared by the objects keyed alike): every reader answers the same
// as before, the saved scene is the same text, and a change afterwards takes.
TEST_F(HostKeys, KeysLetGoReadAndChangeAsBefore) {
  auto curve_get = fn<kvfn_fxKeyCurveGet>("fxKeyCurveGet", 0x4);
  auto mask_get = fn<kvfn_fxKeyInclusionGet>("fxKeyInclusionGet", 0x4);
  kvh::Obj a = host.create_object("Null", "A"), b = host.create_object("Null", "B");
  for (kvh::Obj o : {a, b}) {
    host.set_key(o, 10, 2, -0.0, kvh::kCurveStep);
    host.set_key(o, 25, 4, 1.5, kvh::kCurveLinear);
    host.set_key_inclusion(o, 2, ~(1 << 4));
  }
  auto seen = [&](kvh::Obj o) {
    std::vector<double> v;
    v.push_back(count(o));
    for (int32_t k = 0; k < count(o); ++k) {
      double values[3];
      int32_t curve = 0, mask = 0;
      kget(o, k, kvh::kSelPosition, values, 0);
      curve_get(o, k, 2, &curve, 0);
      mask_get(o, k, &mask, 0);
      v.insert(v.end(), {host.key_frame(o, k), values[0], values[1], values[2], host.key_value(o, k, 4),
                         static_cast<double>(curve), static_cast<double>(mask), host.keyed_value(o, 4, 20)});
    }
    return v;
  };
  const std::vector<double> before = seen(a);
  const std::string text = kvh::write_scene_text(host);
  inside_call(0, [] {});
  EXPECT_EQ(kvh::write_scene_text(host), text);
  const std::vector<double> after = seen(a);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(double)), 0) << "value " << i;
  inside_call(0, [] {});
  host.set_key_value(b, 1, 2, 7);
  EXPECT_EQ(host.key_value(b, 1, 2), 7);
  EXPECT_EQ(host.keyed_value(b, 2, 10), 7);
  EXPECT_EQ(host.key_value(a, 1, 2), -0.0); /* keyed alike until then */
  EXPECT_EQ(host.key_count(b), 3);
}

}  // namespace
