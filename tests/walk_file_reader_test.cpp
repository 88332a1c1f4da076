// The walk file reader, compiled straight into the test: it makes no host
// calls.  The import through "Add Walk" is tested in import_*_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/scene_reader.cpp"
#include "tools/walk_file.cpp"

namespace {

constexpr int Root = 0, FootLeft = 1, UpperArmLeft = 9, IKToeRight = 16;

std::string key_record(double frame, double value, int channels = 24, int curve = 0) {
  std::string s = std::to_string(frame);
  s += " 0 Key";
  for (int c = 0; c < 6; ++c) {
    s += ' ';
    s += std::to_string(value + c);
    s += " 0 0 0 ";
    s += std::to_string(curve + c);
    s += " 0 0 0 0 0 0 0 0";
  }
  int rest = channels == 24 ? 18 : channels == 12 ? 6 : 0;
  for (int c = 0; c < rest; ++c) s += " 9 9 9 9 9 9 9 9 9 9 9 9 9";
  return s + "\n";
}

struct Read {
  std::string text;
  SceneText scene;
  WalkFile file;
  explicit Read(std::string t) : text(std::move(t)) {
    scene = {text.data(), text.size()};
    walk_file_read(&scene, &file);
  }
  std::vector<WalkFileKey> keys(int part) const {
    std::vector<WalkFileKey> out;
    WalkKeys keys = walk_keys_of(&file, part);
    WalkFileKey key;
    while (walk_next_key(&keys, &key)) out.push_back(key);
    EXPECT_EQ(walk_next_key(&keys, &key), 0) << "an ended block stays ended";
    return out;
  }
};

}  // namespace

// Every record layout the files use: the six channels read, the rest of a
// 24- or 12-channel key skipped, so the next record starts where it should.
TEST(WalkFileReader, ReadsRestHeightAndEveryPartsWholeKeys) {
  for (int channels : {24, 12, 6}) {
    SCOPED_TRACE(channels);
    Read r("Scene 1\nCharacter_Root RestChannels 24 0 1.5\nBeginKeyframe 2 " + std::to_string(channels) +
           "\n" + key_record(0, 1, channels, 2) + key_record(10, 7, channels) +
           // The arm's name is matched on its first 14 characters only.
           "UpperArmLeftProxy7 BeginKeyframe 1 " + std::to_string(channels) + "\n" +
           key_record(5, -2, channels));
    EXPECT_EQ(r.file.has_rest_height, 1);
    EXPECT_EQ(r.file.rest_height, 1.5f);

    std::vector<WalkFileKey> root = r.keys(Root);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].frame, 0.0f);
    EXPECT_EQ(root[1].frame, 10.0f);
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(root[0].value[c], 1.0f + c);
      EXPECT_EQ(root[0].curve[c], 2 + c);
      EXPECT_EQ(root[1].value[c], 7.0f + c);
    }
    std::vector<WalkFileKey> arm = r.keys(UpperArmLeft);
    ASSERT_EQ(arm.size(), 1u);
    EXPECT_EQ(arm[0].frame, 5.0f);
    EXPECT_EQ(arm[0].value[5], 3.0f);
    EXPECT_TRUE(r.keys(FootLeft).empty()); // not in the file
  }
}

// A block is trusted only as far as its text holds whole, sound records.
TEST(WalkFileReader, KeepsTheWholeRecordsBeforeADamagedOne) {
  const std::string whole = key_record(0, 1) + key_record(4, 2);
  std::string bad = key_record(8, 3);
  bad.replace(bad.find(" 5.000000 "), 10, " five ");
  struct Case {
    const char *what;
    std::string block;
    size_t records;
  } cases[] = {
      {"count as written", "BeginKeyframe 2 24\n" + whole, 2},
      {"count beyond the text", "BeginKeyframe 900000000 24\n" + whole, 2},
      {"record cut short", "BeginKeyframe 3 24\n" + whole + key_record(8, 3).substr(0, 40), 2},
      {"word not a number", "BeginKeyframe 3 24\n" + whole + bad + key_record(12, 4), 2},
      {"count below the records", "BeginKeyframe 1 24\n" + whole, 1},
      {"count 0", "BeginKeyframe 0 24\n" + whole, 0},
      {"count negative", "BeginKeyframe -3 24\n" + whole, 0},
      {"count not a number", "BeginKeyframe two 24\n" + whole, 0},
      {"header cut short", "BeginKeyframe 2", 0},
      {"no block", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Read r("COGProxy RestChannels 24 0 1\n" + c.block);
    EXPECT_EQ(r.keys(Root).size(), c.records);
  }
}

TEST(WalkFileReader, FindsPartsOnlyBeforeTheModuleDataEnds) {
  const std::string block = "BeginKeyframe 1 24\n" + key_record(0, 1);
  // A part's word takes the next block after it, even one written for another part.
  Read shared("Character_Root RestChannels 24 0 2 Character_IK_Toe_R " + block);
  EXPECT_EQ(shared.keys(Root).size(), 1u);
  EXPECT_EQ(shared.keys(IKToeRight).size(), 1u);

  Read ended("Character_Root RestChannels 24 0 2 " + block + "EndModuleData Character_IK_Toe_R " + block);
  EXPECT_EQ(ended.keys(Root).size(), 1u);
  EXPECT_TRUE(ended.keys(IKToeRight).empty());

  // The very first word is only tested for a match.
  Read first("EndModuleData Character_IK_Toe_R " + block);
  EXPECT_EQ(first.keys(IKToeRight).size(), 1u);
  EXPECT_EQ(first.file.has_rest_height, 0);
  EXPECT_EQ(first.file.rest_height, 0.0f);
}

TEST(WalkFileReader, RestHeightNeedsTheRootThenRestChannelsThenANumber) {
  struct Case {
    const char *text;
    int found;
    float height;
  } cases[] = {
      {"COGProxy x RestChannels a b 0.25", 1, 0.25f},
      {"RestChannels a b 3 Character_Root RestChannels a b 4", 1, 4.0f},
      {"Character_Root RestChannels a b", 0, 0.0f},
      {"Character_Root RestChannels a b high", 0, 0.0f},
      {"Character_Foot_L RestChannels a b 4", 0, 0.0f},
      {"", 0, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Read r(c.text);
    EXPECT_EQ(r.file.has_rest_height, c.found);
    EXPECT_EQ(r.file.rest_height, c.height);
  }
}
