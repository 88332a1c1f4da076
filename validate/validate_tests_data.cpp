/* The data tests: a scene saved, loaded into a fresh host and saved again;
   damaged "Gaitline" blocks; the walk import on the sample walks and on
   damaged copies of them. */
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "kvhost.h"
#include "sample_walks.h"
#include "scene_file.h"
#include "utf8_path.h"
#include "validate.h"
#include "validate_checks.h"
#include "validate_scene.h"

namespace kvv {

namespace {

/* The first key value of any object that is not finite; "" when none. */
std::string first_bad_key(const kvh::Host &host) {
  // Objects are searched in the host's order, and within a key the frame is tested before its six
  // channels. The search stops at the first bad number, so the text names one culprit however many
  // there are.
  for (kvh::Obj o : host.objects())
    for (int32_t k = 0; k < host.key_count(o); ++k) {
      if (!std::isfinite(host.key_frame(o, k))) return host.name(o) + " has a key at frame " + num(host.key_frame(o, k));
      for (int32_t c = 0; c < 6; ++c)
        if (!std::isfinite(host.key_value(o, k, c)))
          return host.name(o) + " key " + std::to_string(k) + " channel " + std::to_string(c) + " is " +
                 num(host.key_value(o, k, c));
    }
  return "";
}

// Evaluates three whole frames and one fractional one. The pose check has to follow its own
// evaluation directly, because it reads what that evaluation left in the host.
void evaluate_some(TestContext &t, kvh::Host &host, const std::string &what) {
  for (double f : {0.0, 7.5, 33.0, 90.0}) {
    t.expect(host.evaluate(f) == 0, what + ": frame " + num(f) + " answers nonzero");
    std::string bad = first_non_finite(host);
    t.expect(bad.empty(), what + ", frame " + num(f) + ": " + bad);
  }
}

/* A host with the plug-in, one instance with its panel shown, the character
   set up (no walk imported yet). */
struct RigScene {
  kvh::Host host;
  kvh::Obj inst = 0;
  Character character;

  /* The library is unloaded with each host, so even without a fresh copy
     every scene starts from a newly loaded module. */
  explicit RigScene(TestContext &t, bool fresh_copy = true) {
    // The order matters: setup_rig works through the shown panel and picks the character's Master,
    // so the instance, its panel and the character must all exist before it runs.
    load_plugin(t, host, fresh_copy);
    inst = host.create_instance();
    t.expect(inst != 0, "no instance created");
    t.expect(host.build_panel(inst) == 0, "the panel build answers nonzero");
    host.show(inst);
    character = make_character(host);
    setup_rig(host, inst, character);
  }
};

/* One instance's "Gaitline" block of a saved host, with objects as names. */
std::vector<std::string> block_text(kvh::Host &host) {
  // Flattens the saved entries to one line apiece, such as "Gaitline.Walks int 2 flags 0", so two
  // hosts can be compared line by line. Objects appear by name because a handle has meaning only
  // in its own host.
  std::vector<std::string> out;
  for (const kvh::SavedInstance &s : host.save_all())
    for (const kvh::DataBlock &b : s.blocks)
      for (const kvh::ArgEntry &e : b.entries) {
        std::string v;
        switch (e.kind) {
          case kvh::ArgEntry::Int: v = "int " + std::to_string(e.int_value); break;
          case kvh::ArgEntry::Double: v = "double " + num(e.double_value); break;
          case kvh::ArgEntry::Float: v = "float " + num(e.float_value); break;
          case kvh::ArgEntry::String: v = "text \"" + e.text + "\""; break;
          case kvh::ArgEntry::Object: v = "object " + (e.object ? host.name(e.object) : std::string("none")); break;
        }
        if (e.key == "Group") v = "(group handle)"; /* a handle, renumbered by a load */
        out.push_back(b.name + "." + e.key + " " + v + " flags " + std::to_string(e.flags));
      }
  return out;
}

// Returns one row per object per frame, frame after frame. With N objects, row N + 2 is the third
// object at the second frame; test_state recovers the object from a row as i % N.
std::vector<std::vector<double>> poses_at(TestContext &t, kvh::Host &host, const std::vector<double> &frames) {
  std::vector<std::vector<double>> out;
  for (double f : frames) {
    t.expect(host.evaluate(f) == 0, "frame " + num(f) + " answers nonzero");
    for (kvh::Obj o : host.objects()) out.push_back(host.evaluated_channels(o));
  }
  return out;
}

kvh::ArgEntry int_entry(const std::string &key, int32_t v) {
  kvh::ArgEntry e;
  e.key = key;
  e.kind = kvh::ArgEntry::Int;
  e.int_value = v;
  return e;
}

}  // namespace

// Runs in three stages. The first saves a rigged scene with two walks and keeps its text, block
// and poses; the second loads that text into a new host and compares; the third loads damaged
// versions of the block over the same scene. The values declared up here outlive the first host,
// which is gone before the second stage starts.
void test_state(TestContext &t) {
  const std::vector<double> frames = {0, 5, 12.5, 31, 64, 100};
  std::string first_text;
  std::vector<std::string> first_block;
  std::vector<std::vector<double>> first_poses;
  std::vector<kvh::DataBlock> saved_block;
  {
    RigScene scene(t);
    TempDir dir("state");
    std::vector<std::string> walks = write_samples(dir);
    add_walk(scene.host, scene.inst, walks[0]);
    add_walk(scene.host, scene.inst, walks[1]);
    // A group with one member, named in the panel's Group control, gives the saved block
    // any-object data to carry. Without it the round trip would cover the character alone.
    kvh::Obj crowd = scene.host.create_object("Null", "Crowd_Member");
    int32_t g = scene.host.create_group("Crowd");
    scene.host.add_member(g, crowd);
    scene.host.set_control_text(scene.host.find_control("AmblerAnyObject", "Group"), "Crowd", scene.inst);
    scene.host.set_static(scene.inst, 0, 0.65);
    // The poses are taken before the scene is written, and the loading side does the same with the
    // same frames. Both texts are therefore saved after an evaluation of frame 100 and can be
    // compared exactly.
    first_poses = poses_at(t, scene.host, frames);
    first_text = kvh::write_scene_text(scene.host);
    first_block = block_text(scene.host);
    std::vector<kvh::SavedInstance> all = scene.host.save_all();
    t.expect(!all.empty() && !all[0].blocks.empty(), "the instance saved no block");
    // Only the first instance's blocks are kept. The check above matters beyond its message, since
    // the damage cases below start from element 0 of this list.
    saved_block = all[0].blocks;
  }

  /* Load into a fresh host: the same poses, the same block, the same text. */
  {
    kvh::Host host;
    load_plugin(t, host);
    std::string error;
    t.expect(kvh::read_scene_text(host, first_text, &error), "the saved scene does not load: " + error);
    /* The first evaluation after a load rebuilds the any-object members from the group. */
    std::vector<std::vector<double>> p = poses_at(t, host, frames);
    std::vector<std::string> block = block_text(host);
    // Runs to the longer of the two lists, so a lost entry and an extra one both show. With 30
    // entries before and 28 after, entries 28 and 29 are reported as "(nothing)".
    for (size_t i = 0; i < std::max(block.size(), first_block.size()); ++i) {
      std::string a = i < first_block.size() ? first_block[i] : "(nothing)";
      std::string b = i < block.size() ? block[i] : "(nothing)";
      t.expect(a == b, "after save and load the block's entry " + std::to_string(i) + " is " + b + ", was " + a);
    }
    // The row counts have to agree before the loop below uses p's index on first_poses.
    t.expect(p.size() == first_poses.size(), "the loaded scene has other objects");
    for (size_t i = 0; i < p.size(); ++i)
      for (size_t c = 0; c < p[i].size(); ++c)
        t.expect(std::fabs(p[i][c] - first_poses[i][c]) <= 1e-9,
                 "the loaded scene's pose differs: object " + std::to_string(i % host.objects().size()) +
                     " channel " + std::to_string(c) + " is " + num(p[i][c]) + ", was " + num(first_poses[i][c]));
    std::string again = kvh::write_scene_text(host);
    if (again != first_text) {
      size_t at = 0;
      while (at < again.size() && at < first_text.size() && again[at] == first_text[at]) ++at;
      size_t line = static_cast<size_t>(std::count(first_text.begin(), first_text.begin() + static_cast<long>(at), '\n')) + 1;
      t.fail("saving the loaded scene again gives another text, from line " + std::to_string(line));
    }
  }

  /* Damaged blocks, each loaded over the saved scene in a fresh host. */
  struct Damage {
    // One damaged block. Its entries stand for the whole block, not for changes to it. When tells
    // is false a message is neither required nor forbidden.
    std::string what;
    bool tells; /* the user must be told */
    std::vector<kvh::ArgEntry> entries;
  };
  std::vector<Damage> damages;
  const std::vector<kvh::ArgEntry> &good = saved_block[0].entries;
  damages.push_back({"an empty block", false, {}});
  {
    Damage d{"every other key missing", false, {}};
    // Keeps entries 0, 2, 4 and so on. Of seven entries four stay, and the keys dropped are spread
    // over the whole block.
    for (size_t i = 0; i < good.size(); i += 2) d.entries.push_back(good[i]);
    damages.push_back(d);
  }
  {
    // Each entry keeps its key and flags but gets another kind, with a value in the field that
    // belongs to the new kind. An Int entry, for example, turns into the text "12".
    Damage d{"every key of another kind", false, good};
    for (kvh::ArgEntry &e : d.entries) {
      switch (e.kind) {
        case kvh::ArgEntry::Int: e.kind = kvh::ArgEntry::String; e.text = "12"; break;
        case kvh::ArgEntry::Object: e.kind = kvh::ArgEntry::Int; e.int_value = 7; break;
        case kvh::ArgEntry::Float: e.kind = kvh::ArgEntry::Object; e.object = 1; break;
        case kvh::ArgEntry::Double: e.kind = kvh::ArgEntry::String; e.text = "x"; break;
        case kvh::ArgEntry::String: e.kind = kvh::ArgEntry::Double; e.double_value = 1e300; break;
      }
    }
    damages.push_back(d);
  }
  // Starts from the good block and replaces the entries with the same key, or appends the entry
  // when the block has none. The damaged key is thus present whatever the saved scene wrote, and
  // the rest of the block stays intact.
  auto with = [&](const std::string &what, bool tells, std::vector<kvh::ArgEntry> changed) {
    Damage d{what, tells, good};
    for (const kvh::ArgEntry &c : changed) {
      bool replaced = false;
      for (kvh::ArgEntry &e : d.entries)
        if (e.key == c.key) e = c, replaced = true;
      if (!replaced) d.entries.push_back(c);
    }
    damages.push_back(d);
  };
  // Counts the load has to report: negative ones, the two ends of the 32-bit range, 1048577 (one
  // more than 2 to the 20th) and a thousand million.
  for (int32_t v : {-1, INT_MIN, INT_MAX, (1 << 20) + 1, 1000000000})
    with("Walks " + std::to_string(v), true, {int_entry("Walks", v)});
  // Here the count alone changes while the other entries still describe the saved scene. No
  // message is demanded, but the load must still answer 0 and the scene must still evaluate to
  // finite numbers.
  for (int32_t v : {0, 3, 20, 37})
    with("Walks " + std::to_string(v), false, {int_entry("Walks", v)});
  for (int32_t v : {-1, INT_MIN, INT_MAX, 5000000})
    with("AnyObjCount " + std::to_string(v), true, {int_entry("AnyObjCount", v)});
  with("AnyObjCount 40", false, {int_entry("AnyObjCount", 40)});
  for (const char *key : {"CycleSteps", "ATFrames", "CycleStep", "Direction", "Process", "AutoTiming"})
    for (int32_t v : {0, -1, INT_MIN, INT_MAX})
      with(std::string(key) + " " + std::to_string(v), false, {int_entry(key, v)});
  for (const char *key : {"LowMulti", "StrideLength"})
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 0.0f}) {
      kvh::ArgEntry e;
      e.key = key;
      e.kind = kvh::ArgEntry::Float;
      e.float_value = v;
      with(std::string(key) + " " + num(v), false, {e});
    }
  for (const char *key : {"Speed", "Sfoot", "Rfoot"})
    for (double v : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1e300}) {
      // The value 1e300 is a finite double but far beyond the float range, which ends near 3.4e38,
      // so it turns infinite if it is narrowed on the way.
      kvh::ArgEntry e;
      e.key = key;
      e.kind = kvh::ArgEntry::Double;
      e.double_value = v;
      with(std::string(key) + " " + num(v), false, {e});
    }
  // The 199-character name equals the name of the group created in the loop below, so a lookup by
  // it can succeed. The empty name and the 1000-character one have no such group.
  for (size_t length : {size_t(0), size_t(199), size_t(1000)}) {
    kvh::ArgEntry e;
    e.key = "GroupName";
    e.kind = kvh::ArgEntry::String;
    e.text = std::string(length, 'N');
    with("GroupName of " + std::to_string(length) + " characters", false, {e});
  }
  for (const char *key : {"Master", "COG", "FootL", "Footsteps", "COGProxy", "WalksSlider", "AddWalksGlobal4"}) {
    // The kind is right and only the handle leads nowhere, which separates this case from the one
    // with changed kinds.
    kvh::ArgEntry e;
    e.key = key;
    e.kind = kvh::ArgEntry::Object;
    e.object = 987654;
    with(std::string(key) + " naming no object", false, {e});
  }

  int told = 0;
  // Each damage gets a new host with the good scene loaded first, so the effects of one case
  // cannot carry over into the next.
  for (const Damage &d : damages) {
    kvh::Host host;
    load_plugin(t, host);
    std::string error;
    t.expect(kvh::read_scene_text(host, first_text, &error), "the saved scene does not load: " + error);
    t.expect(!host.instances().empty(), "the saved scene has no instance");
    /* A group with the longest name a user can give it. */
    host.create_group(std::string(199, 'N'));
    // Drops whatever the good scene's load said. A message found below then comes from the damaged
    // block.
    host.clear_messages();
    kvh::DataBlock block;
    block.name = "Gaitline";
    block.entries = d.entries;
    // The load must answer 0 even for a block it cannot use in full. Impossible counts are
    // reported by a message, not by the return value.
    int32_t r = host.load_instance(host.instances()[0], {block});
    t.expect(r == 0, d.what + ": the load answers " + std::to_string(r));
    if (d.tells) {
      t.expect(!host.messages().empty(), d.what + ": the load tells the user nothing");
      ++told;
    }
    evaluate_some(t, host, d.what);
    size_t entries = 0;
    for (const kvh::SavedInstance &s : host.save_all())
      for (const kvh::DataBlock &b : s.blocks) entries += b.entries.size();
    // Saving again shows what the module kept. A count such as 5000000 that was taken at its word
    // and written out item by item would go far past this limit.
    t.expect(entries < 4096, d.what + ": saving afterwards writes " + std::to_string(entries) + " entries");
    // The message is put together even when the check holds, so the first call may be read only
    // after testing that there is one.
    t.expect(host.unexpected_calls().empty(), d.what + ": the module called " +
                                                  (host.unexpected_calls().empty() ? "" : host.unexpected_calls()[0]));
  }
  // With the lists above this is 3 + 9 + 5 + 24 + 8 + 9 + 3 + 7 = 68 blocks, of which 5 Walks and
  // 4 AnyObjCount values make the 9 reported ones.
  t.note(std::to_string(damages.size()) + " damaged blocks loaded; " + std::to_string(told) +
         " impossible counts reported to the user");
}

namespace {

/* Where the words of a text start and end. */
struct WordSpan {
  // Byte offsets, with end one past the last character. They fit only the text they were taken
  // from, so each replacement has to start from the original text.
  size_t start, end;
};

// For "ab  c" the result is {0, 2} and {4, 5}. The cast is needed because isspace is undefined for
// negative char values, and the break keeps trailing white space from yielding an empty word.
std::vector<WordSpan> words_of(const std::string &text) {
  std::vector<WordSpan> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    size_t s = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    out.push_back({s, i});
  }
  return out;
}

// Only the word changes; the white space on both sides stays. Replacing word 1 of "ab  c" with
// "xyz" gives "ab  xyz".
std::string replace_word(const std::string &text, const WordSpan &w, const std::string &with) {
  return text.substr(0, w.start) + with + text.substr(w.end);
}

struct DamagedFile {
  std::string what;
  std::string bytes;
};

// Each copy is made from the untouched text and carries one sort of damage. Positions come from
// the test's random source, so the number of copies varies; every_cut takes the chance out of the
// cuts at record starts.
std::vector<DamagedFile> damaged_copies(TestContext &t, const kvh::SampleWalk &walk, bool every_cut) {
  std::vector<DamagedFile> out;
  const std::string &text = walk.text;
  std::vector<WordSpan> words = words_of(text);
  auto word = [&](size_t i) { return text.substr(words[i].start, words[i].end - words[i].start); };

  /* Cut at the start of every key record (and a few words into it). */
  std::vector<size_t> cuts;
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    if (word(i) != "BeginKeyframe") continue;
    // The two words after BeginKeyframe are the number of records and of channels. strtol gives 0
    // for a word that is no number, and with a record count of 0 the loop below adds no cuts.
    long n = std::strtol(word(i + 1).c_str(), nullptr, 10), k = std::strtol(word(i + 2).c_str(), nullptr, 10);
    size_t at = i + 3;
    // A record takes 3 words and 13 more per channel. With 6 channels that is 81 words, so the
    // records start at i + 3, i + 84, i + 165 and so on. The size test ends the walk if the counts
    // promise more than the text holds.
    for (long r = 0; r < n && at < words.size(); ++r, at += static_cast<size_t>(3 + k * 13)) {
      if (every_cut || t.chance(0.08)) cuts.push_back(words[at].start);
      if (at + 5 < words.size() && t.chance(0.03)) cuts.push_back(words[at + 5].start);
    }
  }
  for (size_t c : cuts) out.push_back({"cut at byte " + std::to_string(c), text.substr(0, c)});

  const std::string long_word(10000, 'W'), long_number = "1" + std::string(9999, '0');
  // Every round picks one word and makes two copies from it, 24 in all. The long number is a 1
  // with 9999 zeros, too large for a double.
  for (int i = 0; i < 12; ++i) {
    size_t w = static_cast<size_t>(t.uniform(0, static_cast<int>(words.size()) - 1));
    out.push_back({"word " + std::to_string(w) + " of 10000 characters", replace_word(text, words[w], long_word)});
    out.push_back({"word " + std::to_string(w) + " a number of 10000 digits", replace_word(text, words[w], long_number)});
  }
  out.push_back({"a 10000-character word first", long_word + " " + text});
  // Here the long word begins with Character_Root, so it gets past a comparison of the beginning
  // that the plain row of W's above would fail.
  out.push_back({"a 10000-character root name", std::string(text).insert(words[0].start, "Character_Root" + long_word + " ")});

  for (size_t i = 0; i + 2 < words.size(); ++i) {
    // The chance is drawn only at BeginKeyframe words. A section that is picked gives ten copies,
    // five with a changed record count and five with a changed channel count; 99999999999 does not
    // fit in 32 bits.
    if (word(i) != "BeginKeyframe" || !t.chance(0.4)) continue;
    for (const char *n : {"-1", "-2147483648", "2147483647", "99999999999", "0"})
      out.push_back({"key count " + std::string(n) + " at word " + std::to_string(i), replace_word(text, words[i + 1], n)});
    for (const char *k : {"-1", "0", "1", "1000000", "2147483647"})
      out.push_back({"channel count " + std::string(k) + " at word " + std::to_string(i), replace_word(text, words[i + 2], k)});
  }
  for (size_t i = 0; i + 3 < words.size(); ++i) {
    if (word(i) != "RestChannels") continue;
    // The third word after the first RestChannels is replaced. Besides zero, negative and
    // non-finite heights there are tiny ones: 1e-45 rounds to the smallest float above zero, and
    // dividing by that overflows a float.
    for (const char *h : {"0", "-1", "nan", "inf", "1e-30", "1e30", "1e-45", "x"})
      out.push_back({"root rest height " + std::string(h), replace_word(text, words[i + 3], h)});
    break;
  }
  /* Key values that no float holds once scaled. */
  for (int i = 0; i < 6; ++i) {
    // 3e38 still fits a float, whose limit is about 3.4e38, but multiplied by 1.2 it no longer
    // does. The word is drawn from the whole text, so it may also land on a name.
    size_t w = static_cast<size_t>(t.uniform(0, static_cast<int>(words.size()) - 1));
    out.push_back({"word " + std::to_string(w) + " = 3e38", replace_word(text, words[w], "3e38")});
  }

  for (int i = 0; i < 10; ++i) {
    std::string noise(static_cast<size_t>(t.uniform(1, 20000)), '\0');
    for (char &c : noise) c = static_cast<char>(t.uniform(0, 255));
    out.push_back({"binary noise of " + std::to_string(noise.size()) + " bytes", noise});
    std::string flipped = text;
    // A position can be drawn more than once, or get the byte it already had, so 200 is the most
    // that changes.
    for (int f = 0; f < 200; ++f)
      flipped[static_cast<size_t>(t.uniform(0, static_cast<int>(flipped.size()) - 1))] = static_cast<char>(t.uniform(0, 255));
    out.push_back({"200 bytes changed", flipped});
  }
  out.push_back({"an empty file", ""});
  out.push_back({"only EndModuleData", "EndModuleData"});
  return out;
}

}  // namespace

void test_files(TestContext &t) {
  int imports = 0, rejected = 0;
  std::vector<kvh::SampleWalk> samples = kvh::sample_walks();
  t.expect(!samples.empty(), "no sample walks");
  TempDir dir("files");
  /* Each import below has a host and an instance of its own, but the library
     stays loaded all through rather than being loaded afresh for each of the
     thousand files: a Windows process has 1088 thread-local slots, and the
     32-bit plug-in's runtime takes one at every load for good. */
  kvh::Host keeper;
  load_plugin(t, keeper, false);

  // Runs one file through a rig of its own. A damaged file may be accepted or rejected; what is
  // checked is that a rejection leaves no objects behind and that keys and poses stay finite
  // either way.
  auto import = [&](const std::string &what, const std::string &bytes, bool must_accept) {
    RigScene scene(t, false);
    kvh::Host &host = scene.host;
    std::string path = dir.write("walk.txt", bytes);
    // Counted after the rig is set up, so the difference taken below covers only what the import
    // made.
    size_t before = host.objects().size();
    host.clear_messages();
    int32_t r = add_walk(host, scene.inst, path);
    ++imports;
    t.expect(r == 0, what + ": Add Walk answers " + std::to_string(r));
    bool error = false;
    // A message titled "Error" is what marks a rejection, wherever it stands in the list. The
    // return value cannot tell, as it must be 0 in both cases.
    for (const kvh::Message &m : host.messages()) error |= m.title == "Error";
    size_t made = host.objects().size() - before;
    if (error) {
      ++rejected;
      t.expect(made == 0, what + ": the import rejected the file but made " + std::to_string(made) + " objects");
    }
    if (must_accept) {
      t.expect(!error, what + ": the import rejected a sample walk: " +
                           (host.messages().empty() ? "" : host.messages().back().text));
      t.expect(host.find("COGProxy") != 0, what + ": no proxies made from a sample walk");
    }
    // Looks at the stored keys before the poses, so a bad number in a key is reported at its
    // source and not as a bad pose.
    std::string bad = first_bad_key(host);
    t.expect(bad.empty(), what + ": " + bad);
    evaluate_some(t, host, what);
    t.expect(host.unexpected_calls().empty(), what + ": the module called " +
                                                  (host.unexpected_calls().empty() ? "" : host.unexpected_calls()[0]));
  };

  // The loop variable is a reference to the list's own element, so comparing its address with the
  // first element's tells the first walk from the rest.
  for (const kvh::SampleWalk &walk : samples) {
    import(walk.file, walk.text, true);
    /* Every key record of the first walk is a cut; a sample of the others'. */
    for (const DamagedFile &d : damaged_copies(t, walk, &walk == &samples.front())) import(walk.file + ", " + d.what, d.bytes, false);
  }
  {
    // Nothing is written under this name, so the import meets a path with no file. This case calls
    // add_walk directly and is not part of the import count in the note.
    RigScene scene(t);
    scene.host.clear_messages();
    add_walk(scene.host, scene.inst, kvh::utf8_of(dir.path() / "no such file.txt"));
    bool told = false;
    for (const kvh::Message &m : scene.host.messages()) told |= m.title == "Error";
    t.expect(told, "a file that cannot be opened: the user is not told");
    t.expect(scene.host.find("COGProxy") == 0, "a file that cannot be opened: proxies were made");
  }
  t.note(std::to_string(imports) + " imports, " + std::to_string(rejected) + " files rejected with a message");
}

}  // namespace kvv
