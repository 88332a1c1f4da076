// Damaged or unusable walk files: a message where the walk cannot be used,
// and otherwise only the keys whose records are whole and sound.
#include "support/import_fixture.h"

#include <fstream>

#include "tools/scene_reader.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

std::string root_with_keys(const std::string &count_and_channels, const std::string &records) {
  return ImportTest::rest_text("Character_Root", 1.0) + "BeginKeyframe " + count_and_channels + "\n" + records;
}

}  // namespace

// Files whose walk cannot be scaled: a message, no proxy; the first import's
// group stays.
TEST_F(ImportTest, UnusableFilesStopBeforeAnyProxy) {
  struct Case {
    const char *what;
    std::string text; // empty: the file does not exist
  } cases[] = {
      {"missing file", ""},
      {"no root", "Character_Foot_L RestChannels 24 0 1 BeginKeyframe 0 24\n"},
      {"rest height 0", rest_text("Character_Root", 0.0)},
      {"rest height not a number", "Character_Root RestChannels 24 0 high\n"},
      {"rest height NaN", "Character_Root RestChannels 24 0 nan\n"},
      {"no RestChannels", "Character_Root BeginKeyframe 0 24\n"},
      {"ends after RestChannels", "Character_Root RestChannels 24"},
      {"empty file", " "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host.clear_messages();
    size_t objects = host.objects().size();
    std::string path = c.text.empty() ? (dir / "absent.txt").string() : write("Bad.txt", c.text);
    ASSERT_EQ(press_with(path), 0);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().title, "Error");
    EXPECT_EQ(host.messages().back().flags, 0x400u);
    EXPECT_EQ(host.objects().size(), objects);
    EXPECT_EQ(host.find("COGProxy"), 0);
    EXPECT_EQ(record()->Walks, 1);
    EXPECT_NE(host.find_group("Master_Ambler"), 0);
  }
}

// The key count and the records are not trusted: keys come only from whole
// records, as many as the file holds, and never from one that is damaged.
TEST_F(ImportTest, DamagedKeyBlocksGiveOnlySoundKeys) {
  const std::string good1 = key_record(0, {0, 1.5, 0, 0, 0, 0});
  const std::string good2 = key_record(6, {0, 2.0, 0, 0, 0, 0});
  std::string cut = key_record(12, {0, 3, 0, 0, 0, 0});
  cut.resize(cut.size() / 2);
  std::string bad_value = key_record(12, {0, 3, 0, 0, 0, 0});
  bad_value.replace(bad_value.find("3.000000"), 8, "3.0x0000");
  std::string bad_curve = key_record(12, {0, 3, 0, 0, 0, 0});
  bad_curve.replace(bad_curve.find(" 0 0 0 0 0 0 0 0 0 0 0 0"), 8, " 0 0 0 spline");
  struct Case {
    const char *what;
    std::string text;
    int keys;
  } cases[] = {
      {"negative count", root_with_keys("-3 24", good1 + good2), 1},
      {"huge count, two records", root_with_keys("2147483647 24", good1 + good2), 2},
      {"count beyond 32 bits", root_with_keys("99999999999 24", good1 + good2), 1},
      {"count not a number", root_with_keys("two 24", good1 + good2), 1},
      {"truncated record", root_with_keys("3 24", good1 + good2 + cut), 2},
      {"value not a number", root_with_keys("3 24", good1 + good2 + bad_value), 2},
      {"curve type not a number", root_with_keys("3 24", good1 + good2 + bad_curve), 2},
      {"no key block at all", rest_text("Character_Root", 1.0), 1},
      {"binary tail", root_with_keys("2 24", good1 + std::string("\x00\x01\xfe\xff\x7f", 5) + good2), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::Obj cog_obj = fresh.create_object("Null", "COG");
    fresh.set_static(cog_obj, 1, 1.0);
    static_cast<EffectData *>(fresh.type_data(i))->COG = cog_obj;
    kvh::dialog_answer(write("Keys.txt", c.text));
    ASSERT_EQ(fresh.press("Ambler", "Add Walk", i), 0);
    kvh::Obj proxy = fresh.find("COGProxy");
    ASSERT_NE(proxy, 0);
    ASSERT_EQ(fresh.key_count(proxy), c.keys);
    for (int k = 0; k < fresh.key_count(proxy); ++k) {
      double y = fresh.key_value(proxy, k, 1);
      EXPECT_TRUE(y == 0.0 || std::abs(y - 0.5) < 1e-6 || std::abs(y - 1.0) < 1e-6) << y;
    }
    EXPECT_EQ(fresh.channel_end(proxy, 1), kvh::kEndRepeat);
  }
}

// Channels per key other than 24 and 12 are read as six channel records.
TEST_F(ImportTest, ChannelCountsOfAnyValue) {
  for (int k : {24, 12, 6, 7, 0, -5}) {
    SCOPED_TRACE(k);
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::Obj cog_obj = fresh.create_object("Null", "COG");
    fresh.set_static(cog_obj, 1, 1.0);
    static_cast<EffectData *>(fresh.type_data(i))->COG = cog_obj;
    std::string text = root_with_keys("2 " + std::to_string(k),
                                      key_record(0, {0, 1.5, 0, 0, 0, 0}, k) + key_record(8, {0, 2, 0, 0, 0, 0}, k));
    kvh::dialog_answer(write("K.txt", text));
    fresh.press("Ambler", "Add Walk", i);
    kvh::Obj proxy = fresh.find("COGProxy");
    ASSERT_EQ(fresh.key_count(proxy), 2);
    EXPECT_EQ(fresh.key_frame(proxy, 1), 8.0);
    EXPECT_NEAR(fresh.key_value(proxy, 1, 1), 1.0, 1e-6);
  }
}

// Words of any length are one word: a long one neither overflows nor matches.
TEST_F(ImportTest, LongWordsAreHarmless) {
  std::string longword(5000, 'C');
  std::string text = longword + " Character_Root" + longword + " " + rest_text("Character_Root", 1.0) + longword +
                     " BeginKeyframe 1 24\n" + key_record(0, {0, 1.5, 0, 0, 0, 0}) +
                     "Character_FK_Chest BeginKeyframe 1 24 " + std::string(300, '7') + " 0 Key\n";
  ASSERT_EQ(press_with(write("Long.txt", text)), 0);
  EffectData *r = record();
  ASSERT_EQ(host.key_count(r->COGProxy), 1);
  EXPECT_NEAR(host.key_value(r->COGProxy, 0, 1), 0.45, 1e-6);
  EXPECT_EQ(host.key_count(r->ChestProxy), 1); // the overlong frame word is not a number
  EXPECT_EQ(host.key_frame(r->ChestProxy, 0), 0.0);
}

// A walk file that is no regular file, or larger than any walk, is refused
// with the import's message at once: nothing is read from it, a FIFO does
// not block the import, and a folder asks for no allocation of its "size".
TEST_F(ImportTest, SpecialAndOversizedWalkFilesAreRefused) {
  std::filesystem::path folder = dir / "folder.txt";
  std::filesystem::create_directories(folder);
  std::filesystem::path huge = dir / "huge.txt";
  { std::ofstream(huge) << "Character_Root "; }
  std::filesystem::resize_file(huge, SceneTextMaxBytes + 1); /* sparse: costs no disk */
  struct Case {
    const char *what;
    std::string path;
  };
  std::vector<Case> cases = {{"folder", folder.string()}, {"oversized file", huge.string()}};
#if !defined(_WIN32)
  std::filesystem::path fifo = dir / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({"FIFO", fifo.string()});
  cases.push_back({"endless device", "/dev/zero"});
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host.clear_messages();
    size_t objects = host.objects().size();
    ASSERT_EQ(press_with(c.path), 0);
    EXPECT_TRUE(has_message("Error", "The file " + c.path + " could not be read."));
    EXPECT_EQ(host.objects().size(), objects);
    EXPECT_EQ(record()->Walks, 1);
  }
}
