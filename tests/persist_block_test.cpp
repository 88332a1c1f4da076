// The "Gaitline" block: keys, kinds, flags and order of a save; what a load
// reads back; counts a damaged scene cannot be trusted with; and a scene
// saved to text and loaded into a fresh host.
#include <bit>
#include <cstdint>
#include <cstring>

#include "data/effect_data.h"
#include "file_dialog.h"
#include "sample_walks.h"
#include "support/saved_entries.h"
#include "scene_file.h"
#include "support/tools_fixture.h"

namespace {

using Kind = kvh::ArgEntry::Kind;

// Loads hand-made entries into an instance, looks at the record, saves again and compares the
// entries and their order. load() hands entries to the plugin, record() and walk_list() look into
// the live instance, and saved() returns the one block a save writes for it. A block has fixed
// keys and three numbered lists, AddWalksGlobal, AnyObj and NullObj, whose lengths depend on the
// counts Walks and AnyObjCount. To load a list, its count must therefore be given with it.
class PersistTest : public ToolsTest {
 public:
  EffectData *record() { return static_cast<EffectData *>(host.type_data(inst)); }
  // Views the same pointer as Instance that record() views as EffectData, so both types must fit
  // the memory from its first byte on.
  ObjList &walk_list() { return reinterpret_cast<Instance *>(host.type_data(inst))->AddWalksGlobal; }

  // Fails the test unless inst was saved with exactly one block. ADD_FAILURE is used because an
  // ASSERT cannot leave a function that returns a value; the caller goes on with an empty block.
  kvh::DataBlock saved() {
    std::vector<kvh::SavedInstance> all = host.save_all();
    for (const kvh::SavedInstance &s : all)
      if (s.instance == inst && s.blocks.size() == 1) return s.blocks[0];
    ADD_FAILURE() << "no single block saved";
    return {};
  }
  static std::vector<std::string> keys(const kvh::DataBlock &b) {
    std::vector<std::string> out;
    for (const kvh::ArgEntry &e : b.entries) out.push_back(e.key);
    return out;
  }
  // Counts numbered entries only: a digit must follow the prefix, so "AnyObj" matches AnyObj0 but
  // not AnyObjCount or AnyObjSlider. The cast is needed because isdigit() is undefined for
  // negative char values.
  static size_t count_prefix(const kvh::DataBlock &b, const std::string &prefix) {
    size_t n = 0;
    for (const kvh::ArgEntry &e : b.entries)
      if (e.key.rfind(prefix, 0) == 0 && e.key.size() > prefix.size() &&
          std::isdigit(static_cast<unsigned char>(e.key[prefix.size()])))
        ++n;
    return n;
  }
  int32_t load(const std::vector<kvh::ArgEntry> &entries) { return load_gaitline(host, inst, entries); }
};

// Stops at Walks because the AddWalksGlobal entries, if there are any, come right after it. The
// parts add up to 9 + 1 + 10 + 2 + 17 + 4 = 43 keys. CycleSteps here and CycleStep near the end of
// the block are two separate keys.
std::vector<std::pair<std::string, Kind>> fixed_keys_before_walks() {
  std::vector<std::pair<std::string, Kind>> k;
  for (const char *n : {"Master", "COG", "FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR", "Footsteps"})
    k.push_back({n, Kind::Object});
  k.push_back({"Direction", Kind::Int});
  for (const char *n : {"Hip", "Chest", "UpperArmLeft", "LowerArmLeft", "HandLeft", "UpperArmRight", "LowerArmRight",
                        "HandRight", "IKToeLeft", "IKToeRight"})
    k.push_back({n, Kind::Object});
  k.push_back({"LowMulti", Kind::Float});
  k.push_back({"AutoTiming", Kind::Int});
  for (const char *n : {"COGProxy", "FootLeftProxy", "FootRightProxy", "BallLeftProxy", "BallRightProxy",
                        "ToeLeftProxy", "ToeRightProxy", "HipProxy", "ChestProxy", "UpperArmLeftProxy",
                        "LowerArmLeftProxy", "HandLeftProxy", "UpperArmRightProxy", "LowerArmRightProxy",
                        "HandRightProxy", "IKToeLeftProxy", "IKToeRightProxy"})
    k.push_back({n, Kind::Object});
  for (const char *n : {"ATFrames", "Process", "CycleSteps", "Walks"}) k.push_back({n, Kind::Int});
  return k;
}

}  // namespace

TEST_F(PersistTest, NewInstanceSavesEveryKeyInOrder) {
  kvh::DataBlock b = saved();
  EXPECT_EQ(b.name, "Gaitline");
  std::vector<std::pair<std::string, Kind>> expected = fixed_keys_before_walks();
  // With one walk and no members no numbered entry is written, so ten more fixed keys complete the
  // block: 43 + 10 = 53.
  expected.push_back({"WalksSlider", Kind::Object});
  expected.push_back({"AnyObjCount", Kind::Int});
  expected.push_back({"AnyObjSlider", Kind::Object});
  expected.push_back({"GroupName", Kind::String});
  expected.push_back({"Group", Kind::Int});
  for (const char *n : {"CycleStep"}) expected.push_back({n, Kind::Int});
  expected.push_back({"StrideLength", Kind::Float});
  for (const char *n : {"Sfoot", "Rfoot", "Speed"}) expected.push_back({n, Kind::Double});
  ASSERT_EQ(b.entries.size(), expected.size()) << ::testing::PrintToString(keys(b));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(b.entries[i].key, expected[i].first) << i;
    EXPECT_EQ(b.entries[i].kind, expected[i].second) << expected[i].first;
    // The fixed entries have no flag set, while numbered list entries carry 0x10000000.
    EXPECT_EQ(b.entries[i].flags, 0u) << expected[i].first;
  }
  EXPECT_EQ(b.find("Walks")->int_value, 1);
  EXPECT_EQ(b.find("AnyObjCount")->int_value, 0);
  EXPECT_EQ(b.find("Direction")->int_value, 1);
  EXPECT_EQ(b.find("LowMulti")->float_value, 3.0f);
  EXPECT_EQ(b.find("StrideLength")->float_value, 0.7f);
  EXPECT_EQ(b.find("ATFrames")->int_value, 24);
  EXPECT_EQ(b.find("Speed")->double_value, 0.5);
  EXPECT_EQ(b.find("Rfoot")->double_value, 0.6);

  ASSERT_EQ(host.load_instance(inst, {b}), 0);
  // The block has no AddWalksGlobal0, yet the list gets one slot: its length comes from Walks, and
  // a slot without an entry is 0.
  ASSERT_EQ(walk_list().length, 1);
  EXPECT_EQ(walk_list().slot[0], 0);
}

TEST_F(PersistTest, WalkListEntriesFromTheSecondWalkOn) {
  std::vector<kvh::ArgEntry> in{int_entry("Walks", 19)};
  std::vector<kvh::Obj> proxies;
  for (int i = 0; i < 19; ++i) {
    // Slots 0 and 1 are empty but still expected as entries below: an empty handle is written, not
    // skipped.
    proxies.push_back(i < 2 ? 0 : make("P" + std::to_string(i)));
    in.push_back(obj_entry("AddWalksGlobal" + std::to_string(i), proxies.back()));
  }
  ASSERT_EQ(load(in), 0);
  ASSERT_EQ(walk_list().length, 19);
  kvh::DataBlock b = saved();
  ASSERT_EQ(count_prefix(b, "AddWalksGlobal"), 19u);
  std::vector<std::string> k = keys(b);
  size_t walks = std::find(k.begin(), k.end(), "Walks") - k.begin();
  // The 19 slots lie at walks + 1 to walks + 19, with WalksSlider right behind them at walks + 20.
  // They are ordered by number, so AddWalksGlobal10 follows AddWalksGlobal9.
  for (int i = 0; i < 19; ++i) {
    const kvh::ArgEntry &e = b.entries[walks + 1 + i];
    EXPECT_EQ(e.key, "AddWalksGlobal" + std::to_string(i));
    EXPECT_EQ(e.kind, Kind::Object);
    EXPECT_EQ(e.flags, 0x10000000u);
    EXPECT_EQ(e.object, proxies[i]);
  }
  EXPECT_EQ(b.entries[walks + 20].key, "WalksSlider");

  // Walks 2: nothing written; the load of that block makes two empty slots.
  ASSERT_EQ(load({int_entry("Walks", 2)}), 0);
  EXPECT_EQ(count_prefix(saved(), "AddWalksGlobal"), 0u);
  // An entry numbered past the count is ignored: with Walks 2 only slots 0 and 1 exist, and both
  // stay empty although AddWalksGlobal5 names a real object.
  ASSERT_EQ(load({int_entry("Walks", 2), obj_entry("AddWalksGlobal5", proxies[5])}), 0);
  ASSERT_EQ(walk_list().length, 2);
  EXPECT_EQ(walk_list().slot[0], 0);
  EXPECT_EQ(walk_list().slot[1], 0);
}

// Three members with an empty handle after the last: slots M1 M1 M2 M3 0.
TEST_F(PersistTest, AnyObjectListsWithAndWithoutRecordWalk) {
  kvh::Obj m1 = make("M1"), m2 = make("M2"), m3 = make("M3");
  int32_t g = host.create_group("Walkers");
  for (kvh::Obj m : {m1, m2, m3}) host.add_member(g, m);
  host.set_control_text(any("Group"), "Walkers");
  // The order false, true matters: nothing undoes Record Walk, so the unrecorded state has to be
  // checked first.
  for (bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "after Record Walk" : "before Record Walk");
    if (recorded) host.press("AmblerAnyObject", "Record Walk");
    kvh::DataBlock b = saved();
    ASSERT_EQ(b.find("AnyObjCount")->int_value, 5);
    ASSERT_EQ(count_prefix(b, "AnyObj"), 5u);
    ASSERT_EQ(count_prefix(b, "NullObj"), 5u);
    std::vector<kvh::Obj> any_slots, null_slots;
    for (int i = 0; i < 5; ++i) {
      const kvh::ArgEntry *a = b.find("AnyObj" + std::to_string(i));
      const kvh::ArgEntry *n = b.find("NullObj" + std::to_string(i));
      ASSERT_TRUE(a && n);
      EXPECT_EQ(a->flags, 0x10000000u);
      EXPECT_EQ(n->flags, 0x10000000u);
      any_slots.push_back(a->object);
      null_slots.push_back(n->object);
    }
    EXPECT_EQ(any_slots, (std::vector<kvh::Obj>{m1, m1, m2, m3, 0}));
    if (!recorded) {
      // NullObj entries are written even before there is anything to put in them. The round
      // brackets make five zeros; braces would make the two values 5 and 0.
      EXPECT_EQ(null_slots, std::vector<kvh::Obj>(5, 0));
    } else {
      // NullObj slots go with the AnyObj slots of the same index. The first member also fills slot
      // 0, so M1 is in slot 1 and M2 in slot 2.
      EXPECT_EQ(null_slots[1], host.find("M1_ProxyNull"));
      EXPECT_EQ(null_slots[2], host.find("M2_ProxyNull"));
    }
    EXPECT_EQ(b.find("GroupName")->text, "Walkers");
    EXPECT_EQ(b.find("Group")->int_value, g);
    // Order: AnyObj entries after AnyObjCount, NullObj after Group.
    std::vector<std::string> k = keys(b);
    auto at = [&](const std::string &key) { return std::find(k.begin(), k.end(), key) - k.begin(); };
    EXPECT_EQ(at("AnyObj0"), at("AnyObjCount") + 1);
    EXPECT_EQ(at("AnyObjSlider"), at("AnyObj4") + 1);
    EXPECT_EQ(at("NullObj0"), at("Group") + 1);
    EXPECT_EQ(at("CycleStep"), at("NullObj4") + 1);
  }
}

TEST_F(PersistTest, LoadReadsBackExactlyAndFindsTheGroupByName) {
  int32_t g = host.create_group("Crowd");
  // 0.6000000000000001 is the next double above the default 0.6. EXPECT_DOUBLE_EQ would accept one
  // for the other, so the checks below use EXPECT_EQ.
  const double speed = 0.1234567890123456789, sfoot = 1.0 / 3.0, rfoot = 0.6000000000000001;
  // Group is off by 77 while GroupName is right, so a load that took the saved handle would show
  // up in the next save.
  ASSERT_EQ(load({double_entry("Speed", speed), double_entry("Sfoot", sfoot), double_entry("Rfoot", rfoot), int_entry("Direction", 0),
                  int_entry("ATFrames", 30), text_entry("GroupName", "Crowd"), int_entry("Group", g + 77)}),
            0);
  EffectData *r = record();
  EXPECT_EQ(r->Speed, speed);
  EXPECT_EQ(r->Sfoot, sfoot);
  EXPECT_EQ(r->Rfoot, rfoot);
  EXPECT_EQ(r->Direction, 0);
  EXPECT_EQ(r->ATFrames, 30);
  EXPECT_EQ(r->LowMulti, 3.0f); // absent: kept
  // The three doubles follow their linked channels: what the scene's
  // channels hold is saved, bit for bit.
  host.set_static(inst, 0, speed);
  host.set_static(inst, 1, sfoot);
  host.set_static(inst, 2, rfoot);
  kvh::DataBlock b = saved();
  EXPECT_EQ(b.find("Group")->int_value, g); // the stale value was never used
  EXPECT_EQ(b.find("Speed")->double_value, speed);
  EXPECT_EQ(b.find("Sfoot")->double_value, sfoot);
  EXPECT_EQ(b.find("Rfoot")->double_value, rfoot);
  // The block ends with Sfoot, Rfoot, Speed, which is not the channel order: there Speed is 0,
  // Sfoot 1 and Rfoot 2.
  size_t n = b.entries.size();
  EXPECT_EQ(b.entries[n - 3].key, "Sfoot");
  EXPECT_EQ(b.entries[n - 2].key, "Rfoot");
  EXPECT_EQ(b.entries[n - 1].key, "Speed");
  // A name that is no group: none.
  ASSERT_EQ(load({text_entry("GroupName", "Nobody")}), 0);
  EXPECT_EQ(saved().find("Group")->int_value, 0);
  // A name longer than the buffer is cut, never overrun.
  ASSERT_EQ(load({text_entry("GroupName", std::string(500, 'g'))}), 0);
  EXPECT_EQ(saved().find("GroupName")->text, std::string(199, 'g'));
}

// The two float fields take the float nearest to a saved number, bit for
// bit, and save just that float back.
TEST_F(PersistTest, FloatFieldsHoldTheNearestFloat) {
  // The entries are doubles although a save writes these two keys as floats, so the load has to
  // convert them.
  ASSERT_EQ(load({double_entry("LowMulti", 0.1), double_entry("StrideLength", 1.0 / 3.0)}), 0);
  EffectData *r = record();
  // Cutting off the extra bits would give 0x3dcccccc and 0x3eaaaaaa; rounding to the nearest float
  // raises both by one.
  EXPECT_EQ(std::bit_cast<uint32_t>(r->LowMulti), 0x3dcccccdu);     // 0.1f
  EXPECT_EQ(std::bit_cast<uint32_t>(r->StrideLength), 0x3eaaaaabu); // 1/3 as a float
  kvh::DataBlock b = saved();
  EXPECT_EQ(std::bit_cast<uint32_t>(b.find("LowMulti")->float_value), 0x3dcccccdu);
  EXPECT_EQ(std::bit_cast<uint32_t>(b.find("StrideLength")->float_value), 0x3eaaaaabu);
}

TEST_F(PersistTest, NoBlockKeepsTheDefaults) {
  // An instance without a block is no error: the load returns 0 and the values from creation stay.
  ASSERT_EQ(host.load_instance(inst, {}), 0);
  EXPECT_EQ(record()->Walks, 1);
  EXPECT_EQ(walk_list().length, 1);
  EXPECT_EQ(record()->StrideLength, 0.7f);
}

// Counts no list can hold are not trusted: the value before the load stays
// and the user is told.
TEST_F(PersistTest, AbsurdCountsKeepTheirDefaults) {
  // 0 is bad for Walks, which keeps at least one slot, but normal for AnyObjCount. In that round
  // AnyObjCount therefore gets 2000000000 instead.
  for (int32_t bad : {-5, 0, 2000000000, INT32_MIN}) {
    SCOPED_TRACE(bad);
    host.clear_messages();
    ASSERT_EQ(load({int_entry("Walks", bad), int_entry("AnyObjCount", bad < 0 ? bad : 2000000000)}), 0);
    EXPECT_EQ(record()->Walks, 1);
    EXPECT_EQ(walk_list().length, 1);
    kvh::DataBlock b = saved();
    EXPECT_EQ(b.find("Walks")->int_value, 1);
    EXPECT_EQ(b.find("AnyObjCount")->int_value, 0);
    EXPECT_EQ(count_prefix(b, "AnyObj"), 0u);
    EXPECT_GE(host.messages().size(), bad == 0 ? 1u : 2u);
    for (const kvh::Message &m : host.messages()) EXPECT_EQ(m.title, "Error");
  }
}

// A whole scene with an imported walk saved to text, loaded into a fresh
// host and saved again gives the same block, its references pointing at the
// same objects under their new handles.
TEST_F(PersistTest, SceneTextRoundTripGivesTheSameBlock) {
  EffectData *r = record();
  kvh::Obj master = make("Master"), cog = make("COG"), foot_l = make("FootL"), foot_r = make("FootR");
  host.set_static(cog, 1, 1.0);
  host.set_parent(foot_l, master);
  host.set_parent(foot_r, master);
  r->Master = master;
  r->COG = cog;
  r->FootL = foot_l;
  r->FootR = foot_r;
  host.set_static(inst, 0, 0.7071067811865476); // "Speed", linked to the record's Speed
  auto dir = std::filesystem::temp_directory_path() / "ambler_persist_roundtrip";
  ASSERT_TRUE(kvh::write_sample_walks(dir));
  // The answers are queued before the buttons are pressed: the first Add Walk takes Stroll.txt,
  // the second BriskWalk.txt.
  kvh::dialog_reset();
  kvh::dialog_answer((dir / "Stroll.txt").string());
  kvh::dialog_answer((dir / "BriskWalk.txt").string());
  host.press("Ambler", "Add Walk", inst);
  host.press("Ambler", "Add Walk", inst);
  ASSERT_EQ(record()->Walks, 19);
  kvh::DataBlock first = saved();
  std::string text = kvh::write_scene_text(host);

  // Handles may differ between two hosts, so objects are compared by name, which needs distinct
  // names in the scene. An entry becomes key=value/flags, such as Walks=19/0.
  auto names = [](kvh::Host &h, const kvh::DataBlock &b) {
    std::vector<std::string> out;
    for (const kvh::ArgEntry &e : b.entries) {
      std::string v;
      switch (e.kind) {
        case Kind::Object: v = e.object ? "obj:" + h.name(e.object) : "obj:0"; break;
        case Kind::Int: v = std::to_string(e.int_value); break;
        case Kind::Float: v = std::to_string(e.float_value); break;
        case Kind::Double: {
          char buf[40];
          // %a keeps every bit of a double. std::to_string() stops at six decimals and would turn
          // 0.7071067811865476 into 0.707107, hiding a small loss.
          std::snprintf(buf, sizeof buf, "%a", e.double_value);
          v = buf;
          break;
        }
        case Kind::String: v = e.text; break;
      }
      out.push_back(e.key + "=" + v + "/" + std::to_string(e.flags));
    }
    return out;
  };
  std::vector<std::string> before = names(host, first);
  {
    kvh::Host fresh;
    // The plugin must be loaded before the scene text is read, because the scene holds an instance
    // of its type.
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    std::string error;
    ASSERT_TRUE(kvh::read_scene_text(fresh, text, &error)) << error;
    ASSERT_EQ(fresh.instances().size(), 1u);
    std::vector<kvh::SavedInstance> again = fresh.save_all();
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].blocks.size(), 1u);
    std::vector<std::string> after = names(fresh, again[0].blocks[0]);
    EXPECT_EQ(after, before);
    EXPECT_EQ(kvh::write_scene_text(fresh), text);
    // Group is found again by name on load: the block's group entries agree.
    EXPECT_NE(fresh.find("COGProxy1"), 0);
  }
  std::filesystem::remove_all(dir);
}
