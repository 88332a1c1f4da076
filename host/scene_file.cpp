/* Writing and reading the scene text format. */
#include "scene_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "host_state.h"
#include "safe_file.h"
#include "utf8_path.h"

namespace kvh {
namespace {

constexpr int kFormatVersion = 1;
/* The words the walk reader of the module scans for. */
const char *const kReservedWords[] = {"EndModuleData", "BeginKeyframe", "RestChannels", "BeginModuleData"};

bool escaped_byte(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%'; }

/* ---------------- writing ---------------- */

struct Writer {
  std::string out;
  void word(std::string_view w) {
    out.append(w);
    out.push_back(' ');
  }
  void text(std::string_view t) { word(encode_word(t)); }
  void number(double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    word(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  void number(float v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    word(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  void integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    word(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  void line() {
    if (!out.empty() && out.back() == ' ') out.back() = '\n';
    else out.push_back('\n');
  }
};

/* Each object's place in the file (1, 2, ...), by handle: 0 for none. */
struct Places {
  std::vector<int32_t> of_handle;
  int32_t operator()(Obj h) const {
    return h > 0 && static_cast<size_t>(h) < of_handle.size() ? of_handle[static_cast<size_t>(h)] : 0;
  }
};

/* Keys as the file holds them: marked keys are on their way out.  They
   point into o's keys, or into scratch for keys let go. */
std::vector<const Key *> kept_keys(const Object &o, std::vector<Key> &scratch) {
  const std::vector<Key> &all = keys_read(o, scratch);
  std::vector<const Key *> keys;
  for (const Key &k : all)
    if (!k.marked) keys.push_back(&k);
  if (keys.empty() && !all.empty()) keys.push_back(&all.front());
  return keys;
}

void write_object(Writer &w, const Host::State &s, const Object &o, int32_t index,
                  const Places &place) {
  const int32_t n = o.count();
  w.word("Object");
  w.integer(index);
  w.text(o.type);
  w.integer(o.instance ? 1 : 0);
  w.text(o.name);
  w.line();
  w.word("RestChannels");
  w.integer(n);
  for (double v : o.statics) w.number(v);
  w.line();
  w.word("Parent");
  w.integer(place(o.parent));
  w.word("DrawMode");
  w.text(o.draw_mode);
  w.line();
  auto shown = [](const ChannelLabel &l) { return !l.name.empty() || l.low != 0.0 || l.high != 0.0; };
  int32_t named = 0;
  for (const ChannelLabel &l : o.labels)
    if (shown(l)) ++named;
  w.word("Channels");
  w.integer(named);
  for (const ChannelLabel &l : o.labels)
    if (shown(l)) {
      w.integer(l.channel);
      w.text(l.name);
      w.number(l.low);
      w.number(l.high);
    }
  w.line();
  w.word("Ends");
  w.integer(n);
  for (int32_t e : o.ends) w.integer(e);
  w.line();
  std::vector<Key> scratch;
  std::vector<const Key *> keys = kept_keys(o, scratch);
  w.word("BeginKeyframe");
  w.integer(static_cast<long long>(keys.size()));
  w.integer(n);
  w.line();
  for (const Key *k : keys) {
    w.number(k->frame);
    w.integer(k->mask);
    w.word("Key");
    for (int32_t c = 0; c < n; ++c) {
      w.number(c < static_cast<int32_t>(k->values.size()) ? k->values[c] : 0.0);
      w.word("0 0 0");
      w.integer(c < static_cast<int32_t>(k->curves.size()) ? k->curves[c] : kCurveSpline);
      w.word("0 0 0 0 0 0 0 0");
    }
    w.line();
  }
  w.word("EndKeyframe");
  w.word("EndObject");
  w.line();
  (void)s;
}

void write_entry(Writer &w, const ArgEntry &e, const Places &place) {
  static const char *const kinds[] = {"Int", "Double", "Float", "String", "Object"};
  w.word("Entry");
  w.word(kinds[e.kind]);
  w.text(e.key);
  w.integer(e.flags);
  switch (e.kind) {
    case ArgEntry::Int: w.integer(e.int_value); break;
    case ArgEntry::Double: w.number(e.double_value); break;
    case ArgEntry::Float: w.number(e.float_value); break;
    case ArgEntry::String: w.text(e.text); break;
    case ArgEntry::Object: {
      w.integer(place(e.object));
      break;
    }
  }
  w.line();
}

/* ---------------- reading ---------------- */

struct Reader {
  std::string_view text;
  size_t at = 0;
  size_t words = 0;
  std::string error;

  bool next(std::string_view &word) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < text.size() && space(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && !space(text[at])) ++at;
    word = text.substr(start, at - start);
    if (word.empty()) return fail_at("the text ends early", words + 1);
    ++words;
    return true;
  }
  /* A fault of the word read last. */
  bool fail(const std::string &why) { return fail_at(why, words); }
  bool fail_at(const std::string &why, size_t word) {
    if (error.empty()) error = why + " (word " + std::to_string(word) + ")";
    return false;
  }
  /* Nothing but white space after the scene's last word. */
  bool at_end() {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < text.size() && space(text[at])) ++at;
    if (at == text.size()) return true;
    std::string_view w;
    next(w);
    return fail(w == "KalvernScene" ? "a second scene after the end of the first" : "words after the end of the scene");
  }
  bool expect(std::string_view keyword) {
    std::string_view w;
    if (!next(w)) return false;
    if (w != keyword) return fail("expected \"" + std::string(keyword) + "\"");
    return true;
  }
  bool integer(long long &v, long long low, long long high) {
    std::string_view w;
    if (!next(w)) return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return fail("not an integer");
    if (v < low || v > high) return fail("a number out of range");
    return true;
  }
  bool int32(int32_t &v, long long low = INT32_MIN, long long high = INT32_MAX) {
    long long x = 0;
    if (!integer(x, low, high)) return false;
    v = static_cast<int32_t>(x);
    return true;
  }
  bool number(double &v) {
    std::string_view w;
    if (!next(w)) return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return fail("not a number");
    return true;
  }
  /* A number that must be finite: a frame, a rate, a range. */
  bool finite(double &v) {
    if (!number(v)) return false;
    if (!std::isfinite(v)) return fail("not a finite number");
    return true;
  }
  bool number(float &v) {
    std::string_view w;
    if (!next(w)) return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return fail("not a number");
    return true;
  }
  bool skip(int n) {
    std::string_view w;
    for (int i = 0; i < n; ++i)
      if (!next(w)) return false;
    return true;
  }
  bool name(std::string &v) {
    std::string_view w;
    if (!next(w)) return false;
    std::optional<std::string> d = decode_word(w);
    if (!d) return fail("a damaged name");
    v = *d;
    return true;
  }
};

/* One object's record as read.  The loader reads each record twice, first
   to check the whole text and then to build the object, into one of these
   kept for all records, so no more than one record is ever held. */
struct FileObject {
  std::string type, name;
  bool instance = false;
  std::vector<double> statics;
  int32_t parent = 0;
  size_t parent_word = 0; /* where the file gives the parent, for messages */
  std::string draw_mode;
  struct Channel {
    int32_t index;
    std::string name;
    double low, high;
  };
  std::vector<Channel> channels;
  std::vector<int32_t> ends;
  std::vector<Key> keys; /* only while building */
};

/* Where a part of the text starts: its offset and the words before it. */
struct Mark {
  size_t at = 0, words = 0;
};
Mark mark_of(const Reader &r) { return {r.at, r.words}; }
void seek(Reader &r, Mark m) {
  r.at = m.at;
  r.words = m.words;
}

/* All the check keeps of a text: the settings, where each object's record
   starts with its parent, and where the later sections start. */
struct SceneMarks {
  double first = 0, last = 60, fps = 24, frame = 0;
  struct Object {
    Mark record;
    int32_t parent;
  };
  std::vector<Object> objects;
  Mark groups, instances, settings;
};

/* The objects of a scene as they reach the host: their handles by place (0
   for none), and whether the check or the build reads. */
struct Build {
  Host *host = nullptr; /* null while checking */
  std::vector<Obj> handle;
};

bool read_object(Reader &r, FileObject &o, int32_t index, bool keep_keys) {
  int32_t place = 0;
  long long flag = 0;
  if (!r.expect("Object") || !r.int32(place)) return false;
  size_t place_word = r.words;
  if (!r.name(o.type) || !r.integer(flag, 0, 1) || !r.name(o.name)) return false;
  if (place != index) return r.fail_at("objects out of order", place_word);
  o.instance = flag == 1;
  /* Every object has 12 or 24 channels; a key of any other width would
     cost the host more than its text. */
  int32_t n = 0;
  if (!r.expect("RestChannels") || !r.int32(n)) return false;
  if (n != 12 && n != 24) return r.fail("a channel count other than 12 or 24");
  o.statics.resize(static_cast<size_t>(n));
  for (double &v : o.statics)
    if (!r.number(v)) return false;
  if (!r.expect("Parent") || !r.int32(o.parent, 0)) return false;
  o.parent_word = r.words;
  if (!r.expect("DrawMode") || !r.name(o.draw_mode)) return false;
  int32_t named = 0;
  if (!r.expect("Channels") || !r.int32(named, 0, n)) return false;
  o.channels.clear();
  for (int32_t i = 0; i < named; ++i) {
    FileObject::Channel c;
    if (!r.int32(c.index, 0, n - 1) || !r.name(c.name) || !r.number(c.low) || !r.number(c.high)) return false;
    o.channels.push_back(c);
  }
  int32_t ends = 0;
  if (!r.expect("Ends") || !r.int32(ends, n, n)) return false;
  o.ends.resize(static_cast<size_t>(n));
  for (int32_t &e : o.ends)
    if (!r.int32(e)) return false;
  long long count = 0;
  int32_t k = 0;
  if (!r.expect("BeginKeyframe") || !r.integer(count, 0, INT32_MAX) || !r.int32(k, n, n)) return false;
  /* The key count is trusted for an allocation only once the check has
     found that many keys; until then the keys are read one by one. */
  o.keys.clear();
  if (keep_keys) o.keys.reserve(static_cast<size_t>(count));
  Key key;
  key.values.resize(static_cast<size_t>(n));
  key.curves.resize(static_cast<size_t>(n));
  double previous = 0;
  for (long long i = 0; i < count; ++i) {
    if (!r.finite(key.frame)) return false;
    size_t frame_word = r.words;
    if (!r.int32(key.mask) || !r.skip(1)) return false;
    for (int32_t c = 0; c < n; ++c)
      if (!r.number(key.values[c]) || !r.skip(3) || !r.int32(key.curves[c]) || !r.skip(8)) return false;
    if (i > 0 && !(key.frame > previous)) return r.fail_at("keys out of frame order", frame_word);
    previous = key.frame;
    if (keep_keys) o.keys.push_back(key);
  }
  return r.expect("EndKeyframe") && r.expect("EndObject");
}

/* Every chain of parents ends at a root.  Of a cycle the message names the
   Parent word of the member that comes first in the file: the one whose
   parent comes after it.  parent_word finds that word again. */
bool parents_form_a_tree(Reader &r, const std::vector<SceneMarks::Object> &objects,
                         const std::function<size_t(int32_t)> &parent_word) {
  enum : uint8_t { Unseen, OnPath, Done };
  std::vector<uint8_t> state(objects.size() + 1, Unseen);
  std::vector<int32_t> path;
  for (size_t start = 1; start <= objects.size(); ++start) {
    int32_t at = static_cast<int32_t>(start);
    path.clear();
    while (at != 0 && state[at] == Unseen) {
      state[at] = OnPath;
      path.push_back(at);
      at = objects[at - 1].parent;
    }
    if (at != 0 && state[at] == OnPath) {
      auto cycle = std::find(path.begin(), path.end(), at);
      int32_t first = *std::min_element(cycle, path.end());
      return r.fail_at(cycle + 1 == path.end() ? "an object that is its own parent" : "a parent cycle",
                       parent_word(first));
    }
    for (int32_t p : path) state[p] = Done;
  }
  return true;
}

bool read_entry(Reader &r, ArgEntry &e) {
  std::string_view kind;
  if (!r.expect("Entry") || !r.next(kind)) return false;
  size_t kind_word = r.words;
  if (!r.name(e.key)) return false;
  long long flags = 0;
  if (!r.integer(flags, 0, UINT32_MAX)) return false;
  e.flags = static_cast<uint32_t>(flags);
  if (kind == "Int") {
    e.kind = ArgEntry::Int;
    return r.int32(e.int_value);
  }
  if (kind == "Double") {
    e.kind = ArgEntry::Double;
    return r.number(e.double_value);
  }
  if (kind == "Float") {
    e.kind = ArgEntry::Float;
    return r.number(e.float_value);
  }
  if (kind == "String") {
    e.kind = ArgEntry::String;
    return r.name(e.text);
  }
  if (kind == "Object") {
    e.kind = ArgEntry::Object;
    return r.int32(e.object, 0);
  }
  return r.fail_at("an unknown entry kind", kind_word);
}

/* A section of groups or instances, with no more of them than a scene may
   hold objects: each costs the host a record of its own. */
bool section(Reader &r, const char *name, const char *items, long long &count) {
  if (!r.expect("BeginModuleData") || !r.expect(name) || !r.expect(name) || !r.integer(count, 0, INT32_MAX))
    return false;
  if (count > kMaxSceneObjects)
    return r.fail(std::string("more ") + items + " than a scene may hold (" + std::to_string(kMaxSceneObjects) + ")");
  return true;
}

/* The groups; while building, each is made with its members, each member
   once, in the order first given. */
bool read_groups(Reader &r, Build &b) {
  const int32_t places = static_cast<int32_t>(b.handle.size()) - 1;
  long long count = 0;
  if (!section(r, "Groups", "groups", count)) return false;
  std::vector<uint32_t> listed; /* by place: the last group (counted from 1) that listed it */
  if (b.host) listed.assign(b.handle.size(), 0);
  std::string name;
  for (long long i = 0; i < count; ++i) {
    long long members = 0;
    if (!r.expect("Group") || !r.name(name) || !r.integer(members, 0, INT32_MAX)) return false;
    Group *g = nullptr;
    if (b.host) g = &b.host->state().groups[static_cast<size_t>(b.host->create_group(name) - 1)];
    for (long long m = 0; m < members; ++m) {
      int32_t place = 0;
      if (!r.int32(place, 1, places)) return false;
      if (g && listed[place] != static_cast<uint32_t>(i + 1)) {
        listed[place] = static_cast<uint32_t>(i + 1);
        g->members.push_back(b.handle[place]);
      }
    }
  }
  return r.expect("EndModuleData");
}

/* The instances' blocks; while building, each instance is handed its
   blocks, with references turned into the new handles, as soon as they are
   read. */
bool read_instances(Reader &r, Build &b) {
  const int32_t places = static_cast<int32_t>(b.handle.size()) - 1;
  long long count = 0;
  if (!section(r, "Instances", "instances", count)) return false;
  std::vector<DataBlock> blocks;
  for (long long i = 0; i < count; ++i) {
    int32_t object = 0;
    long long block_count = 0;
    if (!r.expect("Instance") || !r.int32(object, 1, places) || !r.integer(block_count, 0, INT32_MAX)) return false;
    blocks.clear();
    for (long long k = 0; k < block_count; ++k) {
      DataBlock block;
      long long entries = 0;
      if (!r.expect("Block") || !r.name(block.name) || !r.integer(entries, 0, INT32_MAX)) return false;
      if (b.host) block.entries.reserve(static_cast<size_t>(entries)); /* as many as the check found */
      for (long long e = 0; e < entries; ++e) {
        ArgEntry entry;
        if (!read_entry(r, entry)) return false;
        if (entry.kind == ArgEntry::Object && entry.object > places) return r.fail("a reference that is not in the file");
        if (entry.kind == ArgEntry::Object) entry.object = b.handle[entry.object];
        if (b.host) block.entries.push_back(std::move(entry));
      }
      if (!r.expect("EndBlock")) return false;
      if (b.host) blocks.push_back(std::move(block));
    }
    if (!r.expect("EndInstance")) return false;
    if (!b.host) continue;
    const Object *o = b.host->state().get(b.handle[object]);
    if (o && o->instance) b.host->load_instance(o->handle, std::move(blocks));
  }
  return r.expect("EndModuleData");
}

/* The current object and the selection. */
bool read_settings(Reader &r, Build &b) {
  const int32_t places = static_cast<int32_t>(b.handle.size()) - 1;
  int32_t current = 0;
  long long selected = 0;
  if (!r.expect("BeginModuleData") || !r.expect("Scene") || !r.expect("Current") || !r.int32(current, 0, places) ||
      !r.expect("Selection") || !r.integer(selected, 0, INT32_MAX))
    return false;
  if (b.host) {
    b.host->state().current = b.handle[current];
    b.host->state().selection.clear();
  }
  for (long long i = 0; i < selected; ++i) {
    int32_t place = 0;
    if (!r.int32(place, 1, places)) return false;
    if (b.host) b.host->state().selection.push_back(b.handle[place]);
  }
  return r.expect("EndModuleData");
}

/* The whole text checked, nothing kept of it but the marks. */
bool check_scene(Reader &r, SceneMarks &scene) {
  long long version = 0;
  if (!r.expect("KalvernScene") || !r.integer(version, kFormatVersion, kFormatVersion)) return false;
  /* The settings a script can give, and no others: a range that does not
     end before it starts, a rate above 0, all of them finite. */
  if (!r.expect("Frames") || !r.finite(scene.first) || !r.finite(scene.last)) return false;
  if (scene.last < scene.first) return r.fail("the range ends before it starts");
  if (!r.finite(scene.fps)) return false;
  if (!(scene.fps > 0)) return r.fail("frames per second must be above 0");
  if (!r.finite(scene.frame)) return false;

  long long count = 0;
  if (!r.expect("BeginModuleData") || !r.expect("Motion") || !r.expect("Objects") ||
      !r.integer(count, 0, INT32_MAX))
    return false;
  if (count > kMaxSceneObjects)
    return r.fail("more objects than a scene may hold (" + std::to_string(kMaxSceneObjects) + ")");
  FileObject o;
  for (long long i = 0; i < count; ++i) {
    Mark record = mark_of(r);
    if (!read_object(r, o, static_cast<int32_t>(i + 1), false)) return false;
    scene.objects.push_back({record, o.parent});
  }
  if (!r.expect("EndModuleData")) return false;
  /* A record is read again for the word of a fault found after it. */
  auto parent_word = [&](int32_t place) {
    Reader again;
    again.text = r.text;
    seek(again, scene.objects[static_cast<size_t>(place - 1)].record);
    read_object(again, o, place, false);
    return o.parent_word;
  };
  const int32_t places = static_cast<int32_t>(scene.objects.size());
  for (int32_t i = 1; i <= places; ++i)
    if (scene.objects[static_cast<size_t>(i - 1)].parent > places)
      return r.fail_at("a parent that is not in the file", parent_word(i));
  if (!parents_form_a_tree(r, scene.objects, parent_word)) return false;

  Build none;
  none.handle.assign(scene.objects.size() + 1, 0);
  scene.groups = mark_of(r);
  if (!read_groups(r, none)) return false;
  scene.instances = mark_of(r);
  if (!read_instances(r, none)) return false;
  scene.settings = mark_of(r);
  if (!read_settings(r, none)) return false;
  return r.expect("EndScene") && r.at_end();
}

/* Gives a host object what the file says of it. */
void apply_object(Object &o, FileObject &f) {
  const size_t n = o.statics.size();
  for (size_t c = 0; c < n && c < f.statics.size(); ++c) o.statics[c] = f.statics[c];
  o.draw_mode = f.draw_mode;
  for (const FileObject::Channel &c : f.channels)
    if (static_cast<size_t>(c.index) < n) {
      ChannelLabel &label = o.label_at(c.index);
      label.name = c.name;
      label.low = c.low;
      label.high = c.high;
    }
  for (size_t c = 0; c < n && c < f.ends.size(); ++c) o.ends[c] = f.ends[c];
  if (!f.keys.empty()) {
    for (Key &k : f.keys) {
      k.values.resize(n, 0.0);
      k.curves.resize(n, kCurveSpline);
    }
    o.key_list = std::move(f.keys);
    o.keys_packed = false;
    f.keys.clear();
    o.keys_changed();
  }
  o.pose_values.assign(o.statics.begin(), o.statics.end()); /* a new object's pose: none pending */
  o.pose_known = ~0u;
}

/* The checked text into host, a record at a time. */
void build_scene(Host &host, std::string_view text, const SceneMarks &scene) {
  Host::State &s = host.state();
  s.range_first = scene.first;
  s.range_last = scene.last;
  s.fps = scene.fps;
  s.frame = scene.frame;

  /* Objects, each at the end of the roots for now, in file order. */
  Reader r;
  r.text = text;
  Build b;
  b.handle.assign(scene.objects.size() + 1, 0);
  FileObject f;
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    seek(r, scene.objects[i].record);
    read_object(r, f, static_cast<int32_t>(i + 1), true);
    Obj h = 0;
    if (f.instance && s.access && f.type == s.registered_name)
      h = host.create_instance(f.name);
    else
      h = scene_create(s, f.type, f.name);
    b.handle[i + 1] = h;
    if (Object *o = s.get(h)) apply_object(*o, f);
    s.links_dirty = true;
  }
  /* The hierarchy: appending in file order keeps every child list's order.
     The roots that get a parent leave the root list together at the end,
     not one search of the list each. */
  std::vector<bool> moved(s.by_handle.size(), false);
  bool any_moved = false;
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    Obj parent = b.handle[static_cast<size_t>(scene.objects[i].parent)];
    Obj h = b.handle[i + 1];
    if (!parent || scene_is_ancestor(s, h, parent)) continue;
    Object *o = s.get(h);
    if (o->parent) {
      scene_unlink(s, *o);
    } else {
      moved[static_cast<size_t>(h)] = true;
      any_moved = true;
    }
    scene_link(s, *o, parent);
  }
  if (any_moved) std::erase_if(s.roots, [&](Obj h) { return static_cast<size_t>(h) < moved.size() && moved[h]; });
  scene_relink_roots(s);

  b.host = &host;
  seek(r, scene.groups);
  read_groups(r, b);
  seek(r, scene.settings);
  read_settings(r, b);
  refresh_links(s);
  seek(r, scene.instances);
  read_instances(r, b);
  refresh_links(s);
}

}  // namespace

std::string encode_word(std::string_view text) {
  if (text.empty()) return "%";
  static const char hex[] = "0123456789ABCDEF";
  bool reserved = false;
  for (const char *w : kReservedWords)
    if (text == w) reserved = true;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (escaped_byte(c) || (reserved && i == 0)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::optional<std::string> decode_word(std::string_view word) {
  if (word == "%") return std::string();
  std::string out;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out.push_back(word[i]);
      continue;
    }
    if (i + 2 >= word.size()) return std::nullopt;
    int hi = digit(word[i + 1]), lo = digit(word[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string write_scene_text(Host &host) {
  /* The instances' blocks first: their save may touch nothing of the scene,
     but they are part of what is written. */
  std::vector<SavedInstance> saved = host.save_all();
  Host::State &s = host.state();

  std::vector<Obj> order;
  for (Obj root : s.roots) scene_order(s, root, order);
  Places place_of;
  place_of.of_handle.assign(s.by_handle.size(), 0);
  for (size_t i = 0; i < order.size(); ++i)
    if (static_cast<size_t>(order[i]) < place_of.of_handle.size())
      place_of.of_handle[static_cast<size_t>(order[i])] = static_cast<int32_t>(i + 1);

  Writer w;
  w.word("KalvernScene");
  w.integer(kFormatVersion);
  w.line();
  w.word("Frames");
  w.number(s.range_first);
  w.number(s.range_last);
  w.number(s.fps);
  w.number(s.frame);
  w.line();

  w.word("BeginModuleData");
  w.word("Motion");
  w.word("Objects");
  w.integer(static_cast<long long>(order.size()));
  w.line();
  for (size_t i = 0; i < order.size(); ++i)
    write_object(w, s, *s.get(order[i]), static_cast<int32_t>(i + 1), place_of);
  w.word("EndModuleData");
  w.line();

  w.word("BeginModuleData");
  w.word("Groups");
  w.word("Groups");
  w.integer(static_cast<long long>(s.groups.size()));
  w.line();
  for (const Group &g : s.groups) {
    std::vector<int32_t> members;
    for (Obj m : g.members)
      if (place_of(m)) members.push_back(place_of(m));
    w.word("Group");
    w.text(g.name);
    w.integer(static_cast<long long>(members.size()));
    for (int32_t m : members) w.integer(m);
    w.line();
  }
  w.word("EndModuleData");
  w.line();

  w.word("BeginModuleData");
  w.word("Instances");
  w.word("Instances");
  std::vector<const SavedInstance *> kept;
  for (const SavedInstance &si : saved)
    if (place_of(si.instance)) kept.push_back(&si);
  w.integer(static_cast<long long>(kept.size()));
  w.line();
  for (const SavedInstance *si : kept) {
    w.word("Instance");
    w.integer(place_of(si->instance));
    w.integer(static_cast<long long>(si->blocks.size()));
    w.line();
    for (const DataBlock &b : si->blocks) {
      w.word("Block");
      w.text(b.name);
      w.integer(static_cast<long long>(b.entries.size()));
      w.line();
      for (const ArgEntry &e : b.entries) write_entry(w, e, place_of);
      w.word("EndBlock");
      w.line();
    }
    w.word("EndInstance");
    w.line();
  }
  w.word("EndModuleData");
  w.line();

  w.word("BeginModuleData");
  w.word("Scene");
  w.word("Current");
  w.integer(place_of(s.current));
  std::vector<int32_t> selected;
  for (Obj h : s.selection)
    if (place_of(h)) selected.push_back(place_of(h));
  w.word("Selection");
  w.integer(static_cast<long long>(selected.size()));
  for (int32_t p : selected) w.integer(p);
  w.line();
  w.word("EndModuleData");
  w.line();
  w.word("EndScene");
  w.line();
  return std::move(w.out);
}

bool save_scene(Host &host, const std::string &path, std::string *error) {
  return write_text_safely(path_from_utf8(path), write_scene_text(host), error);
}

bool read_scene_text(Host &host, std::string_view text, std::string *error) {
  Reader r;
  r.text = text;
  SceneMarks scene;
  if (!check_scene(r, scene)) {
    if (error) *error = "damaged scene text: " + r.error;
    return false;
  }
  build_scene(host, text, scene);
  return true;
}

bool load_scene(Host &host, const std::string &path, std::string *error) {
  std::string text;
  if (!read_regular_file(path_from_utf8(path), &text, error)) return false;
  return read_scene_text(host, text, error);
}

}  // namespace kvh
