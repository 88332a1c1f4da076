// The host's scene text format: a scene saved and loaded back, the word
// layout the walk import relies on, names that are not one word, and damaged
// texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_state.h"
#include "kvhost.h"
#include "sample_walks.h"
#include "scene_file.h"
#include "support/plugin_fixture.h"

namespace {

// Splits at white space just as a word-by-word reader would, so an index into the result is a
// word's position in the text. This holds for names too, because encoding leaves no white space in
// them.
std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(SceneFile, EncodedWordsStayOneWordAndComeBack) {
  // The names cover what could break a word-based format: nothing at all, white space, the escape
  // character itself, text that already looks like an escape, the format's own keywords, control
  // characters and non-ASCII bytes.
  const std::string cases[] = {"Plain", "", "two words", "tab\there", "line\nbreak", "100%", "%41",
                               "EndModuleData", "BeginKeyframe", "RestChannels", "BeginModuleData",
                               "EndModuleDataX", "\x7f\x01", "Ümlaut"};
  for (const std::string &text : cases) {
    std::string word = kvh::encode_word(text);
    EXPECT_FALSE(word.empty()) << text;
    EXPECT_EQ(word.find_first_of(" \t\n\r\v\f"), std::string::npos) << text;
    // A name equal to a keyword has to be written differently, or a reader that seeks the keyword
    // would stop at the name.
    EXPECT_NE(word, "EndModuleData");
    EXPECT_NE(word, "BeginKeyframe");
    EXPECT_NE(word, "RestChannels");
    auto back = kvh::decode_word(word);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, text);
  }
  // Ordinary names are written unchanged, which lets the tests below search the saved text for
  // them directly.
  EXPECT_EQ(kvh::encode_word("Character_Root"), "Character_Root");
  // An escape needs two hex digits after the percent sign: these have one digit, a non-hex digit,
  // none, and a doubled percent sign, which is no shorthand for a single one.
  for (const char *bad : {"%4", "%G0", "ab%", "a%%b"}) {
    EXPECT_FALSE(kvh::decode_word(bad)) << bad;
  }
}

// A scene with what the format carries: hierarchy, static values, keys with
// masks and curve types, end behaviours, custom channels, draw modes, groups.
struct Built {
  // Handles belong to the host given to build and mean nothing in another one; after a load the
  // tests look objects up by name instead.
  kvh::Obj root, child, grandchild, slider, odd;
};

// The tests below depend on the exact contents: five objects with the root first, three keys on
// the root, 1.25 in its channel 1 and two group members. Changing any of these means changing the
// text patterns and word positions they search for.
Built build(kvh::Host &h) {
  Built b;
  b.root = h.create_object("Null", "Character_Root");
  b.child = h.create_object("Null", "Arm");
  b.grandchild = h.create_object("Null", "Hand");
  b.slider = h.create_object("Slider", "Walks");
  b.odd = h.create_object("Null", "A name with spaces");
  h.set_parent(b.child, b.root);
  h.set_parent(b.grandchild, b.child);
  h.set_static(b.root, 1, 1.25);
  h.set_static(b.root, 3, 0.1);
  h.set_key(b.root, 0, 1, 1.25);
  // A fractional frame and a value with no finite decimal form: the tests compare with ==, so the
  // text must carry enough digits to give back the same double.
  h.set_key(b.root, 12.5, 1, 1.0 / 3.0, kvh::kCurveLinear);
  h.set_key(b.root, 24, 2, -0.7, kvh::kCurveStep);
  h.set_key_inclusion(b.root, 1, 0x5);
  h.set_channel_end(b.root, 1, kvh::kEndRepeat);
  h.set_static(b.slider, 0, 0.75);
  h.state().get(b.slider)->label_at(6).name = "xscale";
  h.state().get(b.slider)->label_at(0).name = "Stroll";
  h.state().get(b.odd)->draw_mode = "NONE";
  int32_t g = h.create_group("Master_Ambler");
  // The hand joins before the root, the reverse of their creation, so that a load which sorted
  // members would be noticed. The selection below is out of creation order for the same check.
  h.add_member(g, b.grandchild);
  h.add_member(g, b.root);
  h.set_range(0, 48);
  h.set_current(b.child);
  h.select(b.odd);
  h.select(b.root);
  return b;
}

TEST(SceneFile, SavedSceneLoadsBackWithEverything) {
  std::string text;
  {
    // The author host ends with this block, so only the text can carry anything over to the host
    // that loads it.
    kvh::Host author;
    build(author);
    text = kvh::write_scene_text(author);
  }
  kvh::Host h;
  h.create_object("Null", "Unrelated"); // handles differ from the saved ones
  std::string error;
  ASSERT_TRUE(kvh::read_scene_text(h, text, &error)) << error;

  kvh::Obj root = h.find("Character_Root"), arm = h.find("Arm"), hand = h.find("Hand");
  kvh::Obj slider = h.find("Walks"), odd = h.find("A name with spaces");
  ASSERT_TRUE(root && arm && hand && slider && odd);
  EXPECT_EQ(h.parent(arm), root);
  EXPECT_EQ(h.parent(hand), arm);
  EXPECT_EQ(h.parent(root), 0);
  EXPECT_EQ(h.type(slider), "Slider");
  EXPECT_EQ(h.channel_count(slider), 12);
  EXPECT_EQ(h.static_value(root, 1), 1.25);
  EXPECT_EQ(h.static_value(root, 3), 0.1);
  ASSERT_EQ(h.key_count(root), 3);
  EXPECT_EQ(h.key_frame(root, 1), 12.5);
  EXPECT_EQ(h.key_value(root, 1, 1), 1.0 / 3.0);
  EXPECT_EQ(h.key_curve(root, 1, 1), kvh::kCurveLinear);
  EXPECT_EQ(h.key_curve(root, 2, 2), kvh::kCurveStep);
  EXPECT_EQ(h.key_value(root, 2, 2), -0.7);
  EXPECT_EQ(h.key_inclusion(root, 1), 0x5);
  EXPECT_EQ(h.channel_end(root, 1), kvh::kEndRepeat);
  EXPECT_EQ(h.static_value(slider, 0), 0.75);
  EXPECT_EQ(h.channel_name(slider, 0), "Stroll");
  EXPECT_EQ(h.channel_name(slider, 6), "xscale");
  EXPECT_EQ(h.draw_mode(odd), "NONE");
  int32_t g = h.find_group("Master_Ambler");
  ASSERT_NE(g, 0);
  // Order counts in this comparison, as it does for the selection below: both must come back as
  // they were added.
  EXPECT_EQ(h.members(g), (std::vector<kvh::Obj>{hand, root}));
  EXPECT_EQ(h.range().second, 48);
  EXPECT_EQ(h.current(), arm);
  EXPECT_EQ(h.selection(), (std::vector<kvh::Obj>{odd, root}));

  // Saving the loaded scene gives the same text again.
  kvh::Host again;
  // This host starts empty, unlike h with its extra object, so its saved text can be compared
  // whole. That also covers whatever the single checks above leave out.
  ASSERT_TRUE(kvh::read_scene_text(again, text, &error)) << error;
  EXPECT_EQ(kvh::write_scene_text(again), text);
}

TEST(SceneFile, MotionSectionHasTheWordsTheWalkReaderSeeks) {
  std::string text;
  {
    kvh::Host author;
    build(author);
    text = kvh::write_scene_text(author);
  }
  std::vector<std::string> w = words_of(text);
  // Gives the index of the first match at or after from, or w.size() when there is none. A "less
  // than" check on the result therefore also proves that the word was found.
  auto at = [&](const std::string &word, size_t from = 0) {
    for (size_t i = from; i < w.size(); ++i)
      if (w[i] == word) return i;
    return w.size();
  };
  // The first EndModuleData closes the motion section; the positions compared with it below must
  // lie inside that section.
  size_t end = at("EndModuleData");
  size_t root = at("Character_Root");
  ASSERT_LT(root, end);
  size_t rest = at("RestChannels", root);
  ASSERT_LT(rest + 3, w.size());
  EXPECT_EQ(w[rest + 1], "24");
  // After the channel count come the rest values in channel order: rest + 2 is channel 0 and rest
  // + 3 is channel 1, which build set to 1.25.
  EXPECT_EQ(std::stod(w[rest + 3]), 1.25); // the float after the two words that follow
  size_t begin = at("BeginKeyframe", root);
  ASSERT_LT(begin + 2, end);
  EXPECT_EQ(w[begin + 1], "3");
  EXPECT_EQ(w[begin + 2], "24");
  // Three records of 3 + 24 x 13 words, then the end of the key block.
  size_t first = begin + 3;
  // A record is 3 leading words and 13 for each of 24 channels, 315 in all, so three records put
  // EndKeyframe 945 words after the first.
  EXPECT_EQ(w[first + 3 * (3 + 24 * 13)], "EndKeyframe");
  EXPECT_EQ(std::stod(w[first + (3 + 24 * 13)]), 12.5);                  // frame of key 1
  // From the start of key 1, 3 skips the leading words and 13 skips channel 0, which lands on the
  // value of channel 1. The curve type is 4 words further on.
  EXPECT_EQ(std::stod(w[first + (3 + 24 * 13) + 3 + 13]), 1.0 / 3.0);     // its Y
  EXPECT_EQ(w[first + (3 + 24 * 13) + 3 + 13 + 4], "2");                  // its Y curve type
  // The slider's keys have 12 channels.
  size_t walks = at("Walks");
  // The slider has no keys, yet its key block is still written, with its own channel count after
  // the key count.
  size_t slider_keys = at("BeginKeyframe", walks);
  EXPECT_EQ(w[slider_keys + 2], "12");
  // The name with spaces is one word.
  EXPECT_LT(at("A%20name%20with%20spaces"), end);
}

TEST(SceneFile, DamagedTextAddsNothing) {
  std::string text;
  {
    kvh::Host author;
    build(author);
    text = kvh::write_scene_text(author);
  }
  std::vector<std::string> damaged;
  // The step is just over a 97th of the length, so there are at most 97 cuts: 9700 characters give
  // a step of 101 and cuts at 0, 101 and so on up to 9696. The first is the empty text and none is
  // the whole one.
  for (size_t cut = 0; cut < text.size(); cut += text.size() / 97 + 1) damaged.push_back(text.substr(0, cut));
  // Changes the first match only. If the pattern is not found the sound text comes back, which
  // then loads and fails the test, so an outdated pattern does not go unnoticed.
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string t = text;
    size_t at = t.find(from);
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  damaged.push_back(replaced("Objects 5", "Objects -1"));
  damaged.push_back(replaced("Objects 5", "Objects 99999999999"));
  // The largest 32-bit signed count is a valid number, so here it is the count itself, far beyond
  // the objects that follow, that must lead to a refusal.
  damaged.push_back(replaced("Objects 5", "Objects 2147483647"));
  damaged.push_back(replaced("BeginKeyframe 3 24", "BeginKeyframe 2147483647 24"));
  damaged.push_back(replaced("BeginKeyframe 3 24", "BeginKeyframe -3 24"));
  // The count is well formed but disagrees with the 24 channels of the object.
  damaged.push_back(replaced("BeginKeyframe 3 24", "BeginKeyframe 3 7"));
  damaged.push_back(replaced("RestChannels 24", "RestChannels 1000000000"));
  damaged.push_back(replaced("Parent 1", "Parent 77"));
  damaged.push_back(replaced("RestChannels 24 0 1.25", "RestChannels 24 0 x1.25"));
  // The explicit length of 10 keeps the leading zero byte; without it the string would end there
  // and be empty.
  damaged.push_back(std::string("\x00\xff\x13garbage", 10));
  for (const std::string &t : damaged) {
    // A new host for each text, so anything found in it below was left behind by that one failed
    // load.
    kvh::Host h;
    std::string error;
    EXPECT_FALSE(kvh::read_scene_text(h, t, &error)) << t.size();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(h.objects().empty());
    EXPECT_EQ(h.find_group("Master_Ambler"), 0);
  }
}

// A group that lists a member twice (a file edited by hand) has it once,
// where it was first listed.
TEST(SceneFile, GroupMembersListedTwiceAreMembersOnce) {
  std::string text;
  {
    kvh::Host author;
    build(author);
    text = kvh::write_scene_text(author);
  }
  const std::string group = "Group Master_Ambler 2 ";
  size_t at = text.find(group);
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find('\n', at);
  std::string members = text.substr(at + group.size(), end - at - group.size());
  // The count must match the longer list, or the load would fail for another reason. With members
  // "3 1" the line ends in "5 3 1 3 1 3", and the expected result is still the hand, then the
  // root.
  text.replace(at, end - at, "Group Master_Ambler 5 " + members + " " + members + " " + members.substr(0, members.find(' ')));
  kvh::Host h;
  std::string error;
  ASSERT_TRUE(kvh::read_scene_text(h, text, &error)) << error;
  EXPECT_EQ(h.members(h.find_group("Master_Ambler")), (std::vector<kvh::Obj>{h.find("Hand"), h.find("Character_Root")}));
}

TEST(SceneFile, SaveAndLoadThroughFiles) {
  auto path = std::filesystem::temp_directory_path() / "ambler_scene_file_test.txt";
  {
    kvh::Host author;
    build(author);
    std::string error;
    ASSERT_TRUE(kvh::save_scene(author, path.string(), &error)) << error;
  }
  kvh::Host h;
  std::string error;
  ASSERT_TRUE(kvh::load_scene(h, path.string(), &error)) << error;
  EXPECT_NE(h.find("Hand"), 0);
  // Removing the file cleans up and also sets up the next check, a load from a path that no longer
  // exists.
  std::filesystem::remove(path);
  EXPECT_FALSE(kvh::load_scene(h, path.string(), &error));
  EXPECT_FALSE(error.empty());
}

// The committed sample walks are what the generator writes today
// (regenerate with `kalvern walks`).
TEST(SampleWalks, CommittedFilesAreCurrent) {
#if defined(_WIN32)
  // The source folder is a string literal joined to the drive at compile time. Z: is the drive
  // where Wine by default shows the root of a Unix file system.
  const std::filesystem::path dir = std::filesystem::path("Z:" AMBLER_SOURCE_DIR) / "examples" / "walks";
#else
  const std::filesystem::path dir = std::filesystem::path(AMBLER_SOURCE_DIR) / "examples" / "walks";
#endif
  std::vector<kvh::SampleWalk> walks = kvh::sample_walks();
  // Without a minimum, an empty list would let the loop below pass with nothing compared.
  ASSERT_GE(walks.size(), 3u);
  for (const kvh::SampleWalk &walk : walks) {
    // Binary mode keeps line ends as they are on disk, so the comparison is byte for byte.
    std::ifstream in(dir / walk.file, std::ios::binary);
    ASSERT_TRUE(in) << (dir / walk.file).string();
    std::stringstream text;
    text << in.rdbuf();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole texts.
    EXPECT_TRUE(text.str() == walk.text) << walk.file << " is out of date: run `kalvern walks`";
  }
}

}  // namespace

// A damaged scene's message names the word at fault, counting from 1; words
// after the scene's end, a second scene among them, are damage too.
TEST(SceneFile, DamageIsReportedAtItsWord) {
  // Each copy is followed by a space, so the pieces can be joined directly.
  auto repeat = [](const std::string &w, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += w + " ";
    return out;
  };
  // Words 1 to 11, then the objects, then the rest: 19 words (with no objects, words 12 to 30).
  auto scene = [](const std::string &count, const std::string &objects) {
    // The objects text must be empty or end in a space, since EndModuleData follows it directly.
    // The four numbers after Frames are first frame, last frame, frames per second and current
    // frame, words 4 to 7.
    return "KalvernScene 1 Frames 0 60 24 0 BeginModuleData Motion Objects " + count + " " + objects +
           "EndModuleData BeginModuleData Groups Groups 0 EndModuleData BeginModuleData Instances Instances 0 "
           "EndModuleData BeginModuleData Scene Current 0 Selection 0 EndModuleData EndScene\n";
  };
  // One object: words 12 (Object) to 79 (EndObject); its parent is word 44.
  auto object = [&](const std::string &place, const std::string &parent) {
    // An object without keys is 68 words, so each one before it moves a position by 68: the parent
    // is word 44 in the first object and 112 in the second.
    return "Object " + place + " Null 0 Hip RestChannels 24 " + repeat("0", 24) + "Parent " + parent +
           " DrawMode % Channels 0 Ends 24 " + repeat("0", 24) + "BeginKeyframe 0 24 EndKeyframe EndObject ";
  };
  // The same with one key at FRAME holding VALUE in every channel: the key's frame is word 78.
  auto keyed = [&](const std::string &frame, const std::string &value) {
    std::string t = object("1", "0");
    // 18 is the length of "BeginKeyframe 0 24". The new block has the 3 leading words and 24
    // groups of 13, the layout checked in the motion section test.
    return t.replace(t.find("BeginKeyframe 0 24"), 18,
                     "BeginKeyframe 1 24 " + frame + " -1 Key " + repeat(value + " 0 0 0 0 0 0 0 0 0 0 0 0", 24));
  };
  const std::string empty = scene("0", "");
  const std::string one = scene("1", object("1", "0"));
  auto replaced = [](std::string t, const std::string &from, const std::string &to) {
    // A pattern that is not found makes replace throw std::out_of_range, so a case cannot quietly
    // run on unchanged text.
    return t.replace(t.find(from), from.size(), to);
  };
  // A parent may come later in the file, so cycles can only be judged once the objects are known.
  // The cases expect a cycle at the parent word of its first object in file order: 1 to 3, 2 to 1,
  // 3 to 2 gives word 44, while a cycle of objects 2 and 3 gives 112. A count over the limit is
  // expected at its own word, before the lack of objects matters.
  struct Case {
    const char *what;
    std::string text;
    std::string error; /* "" for a sound scene */
  } cases[] = {
      {"empty scene", empty, ""},
      {"one object", one, ""},
      {"white space after the end", empty + " \n\t\n", ""},
      {"bad first word", replaced(empty, "KalvernScene", "Hello"), "expected \"KalvernScene\" (word 1)"},
      {"unknown version", replaced(empty, "KalvernScene 1", "KalvernScene 2"), "a number out of range (word 2)"},
      {"frame not a number", replaced(empty, "0 60", "0 x60"), "not a number (word 5)"},
      {"no text", "", "the text ends early (word 1)"},
      {"cut after Frames", "KalvernScene 1 Frames ", "the text ends early (word 4)"},
      {"negative object count", replaced(empty, "Objects 0", "Objects -1"), "a number out of range (word 11)"},
      {"missing EndScene", replaced(empty, "EndScene", ""), "the text ends early (word 30)"},
      {"group member not in the file", replaced(empty, "Groups 0", "Groups 1 Group G 1 1"),
       "a number out of range (word 20)"},
      {"object out of order", scene("1", object("2", "0")), "objects out of order (word 13)"},
      {"parent not in the file", scene("1", object("1", "5")), "a parent that is not in the file (word 44)"},
      {"words after the end", empty + "junk more", "words after the end of the scene (word 31)"},
      // Values a script cannot give; the second object's parent is word 112.
      {"frames not finite", replaced(empty, "Frames 0 60 24 0", "Frames nan inf nan nan"),
       "not a finite number (word 4)"},
      {"last frame infinite", replaced(empty, "0 60 24", "0 inf 24"), "not a finite number (word 5)"},
      {"range ends before it starts", replaced(empty, "0 60 24", "10 5 24"),
       "the range ends before it starts (word 5)"},
      {"frames per second 0", replaced(empty, "0 60 24 0", "0 60 0 0"), "frames per second must be above 0 (word 6)"},
      {"frames per second not a number", replaced(empty, "0 60 24 0", "0 60 -nan 0"), "not a finite number (word 6)"},
      {"current frame infinite", replaced(empty, "0 60 24 0", "0 60 24 -inf"), "not a finite number (word 7)"},
      {"key frame not a number", scene("1", keyed("nan", "0")), "not a finite number (word 78)"},
      {"key frame infinite", scene("1", keyed("inf", "0")), "not a finite number (word 78)"},
      {"key values not finite load: the plug-in copes with them", scene("1", keyed("0", "nan")), ""},
      {"own parent", scene("1", object("1", "1")), "an object that is its own parent (word 44)"},
      {"two objects each other's parent", scene("2", object("1", "2") + object("2", "1")), "a parent cycle (word 44)"},
      {"a cycle below a sound object", scene("3", object("1", "0") + object("2", "3") + object("3", "2")),
       "a parent cycle (word 112)"},
      {"a longer cycle", scene("3", object("1", "3") + object("2", "1") + object("3", "2")), "a parent cycle (word 44)"},
      {"a parent later in the file, no cycle", scene("2", object("1", "2") + object("2", "0")), ""},
      // What a file may hold: the objects of a scene, 12 or 24 channels each.
      {"too many objects", scene("1000001", object("1", "0")), "more objects than a scene may hold (1000000) (word 11)"},
      {"too many groups", replaced(empty, "Groups 0", "Groups 1000001"), "more groups than a scene may hold (1000000) (word 16)"},
      {"too many instances", replaced(empty, "Instances 0", "Instances 1000001"),
       "more instances than a scene may hold (1000000) (word 21)"},
      {"a channel count of 7", scene("1", replaced(object("1", "0"), "RestChannels 24", "RestChannels 7")),
       "a channel count other than 12 or 24 (word 18)"},
      {"two scenes joined", empty + empty, "a second scene after the end of the first (word 31)"},
  };
  for (const Case &c : cases) {
    // Adds the case's name to any failure below, since all cases share the same lines.
    SCOPED_TRACE(c.what);
    kvh::Host h;
    std::string error;
    bool loaded = kvh::read_scene_text(h, c.text, &error);
    if (c.error.empty()) {
      EXPECT_TRUE(loaded) << error;
    } else {
      EXPECT_FALSE(loaded);
      // The whole message is compared, so both the wording and the word number are fixed by the
      // table.
      EXPECT_EQ(error, "damaged scene text: " + c.error);
      EXPECT_TRUE(h.objects().empty());
    }
  }
}

// An instance whose block lists 300,000 walk slots: each of its entries is
// looked up once by key, not found by a search of the whole block (which
// took minutes), and the instance saves them all again.
class SceneFileBlocks : public PluginTest {};

TEST_F(SceneFileBlocks, ALongListInABlockLoadsInBoundedTime) {
#if defined(_WIN32)
  const std::filesystem::path corpus("Z:" AMBLER_SOURCE_DIR "/fuzz/corpus/scene_file/instance_only.txt");
#else
  const std::filesystem::path corpus(AMBLER_SOURCE_DIR "/fuzz/corpus/scene_file/instance_only.txt");
#endif
  std::ifstream in(corpus, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  const int slots = 300000;
  // A failed ASSERT_NE leaves only this lambda, not the test. It returns nothing because gtest's
  // ASSERT macros need a void function.
  auto replace = [&](const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  std::string list;
  // Each key carries its own number, so the 300,000 entries are all distinct.
  for (int i = 0; i < slots; ++i) list += "Entry Object AddWalksGlobal" + std::to_string(i) + " 0 0\n";
  // The header's entry count must grow with the list: 53 + 300000 = 300053. The Walks entry below
  // is raised from 1 to the number of slots to match.
  replace("Block Gaitline 53", "Block Gaitline " + std::to_string(53 + slots));
  replace("Entry Int Walks 0 1", "Entry Int Walks 0 " + std::to_string(slots));
  replace("EndBlock", list + "EndBlock");

  // The clock starts after the text is built, so only the load is timed; a steady clock is not
  // moved by changes to the system time.
  auto start = std::chrono::steady_clock::now();
  std::string error;
  ASSERT_TRUE(kvh::read_scene_text(host, text, &error)) << error;
  // The limit is wide, to tell a keyed lookup from a repeated search of the block even on a slow
  // machine.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
  std::vector<kvh::SavedInstance> saved = host.save_all();
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(saved[0].blocks.size(), 1u);
  EXPECT_EQ(saved[0].blocks[0].entries.size(), static_cast<size_t>(53 + slots));
}
