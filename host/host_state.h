/* The substitute host's inner state, shared by its source files. */
#ifndef KVHOST_STATE_H
#define KVHOST_STATE_H

#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "eval_memory.h"
#include "key_store.h"
#include "kvhost.h"

namespace kvh {

/* What an evaluation reads, in the evaluation's memory (eval_memory.h). */
template <class T>
using EvalVector = std::vector<T, EvalAllocator<T>>;

/* One key: frame, a value, a curve type per channel, an inclusion mask. */
struct Key {
  double frame = 0;
  std::vector<double> values;
  std::vector<int32_t> curves;
  int32_t mask = -1;
  bool marked = false; /* the owner is then in State::marked */
  int mark_depth = 0; /* plug-in call depth at which fxKeyDelete marked it */
};

/* A channel given a name or a range (by fxChannelSetup, or a scene file).
   Few objects have any, so only those channels are kept. */
struct ChannelLabel {
  int32_t channel = 0;
  std::string name;
  double low = 0, high = 0;
};

/* A key's frame, and which of its channels (below 32) step or run straight into it. */
struct KeyHead {
  double frame;
  uint32_t step, linear;
};

/* One channel's segment of keys: from a key at `from` to the next one,
   `length` frames on, shaped by the curve of the key it ends at
   (channel_read.h works it out and reads it). */
struct Segment {
  double from = 0, length = 0;
  double a = 0, ta = 0, b = 0, tb = 0; /* values and tangents at its two keys (tangents: spline only) */
  int32_t curve = 0;
};
/* The segment of one channel that the last read at another frame found,
   for lo <= t < hi (nothing while lo >= hi), with its first key's place
   among the keys of the channel (see keyed_read).  spline names the channel
   too while the segment is a spline's (else it is -1): the quick path
   answers those at once. */
struct SegmentCursor {
  int32_t spline = -1, channel = -1;
  double lo = 0, hi = 0;
  Segment segment;
  uint32_t index = 0;
};
/* One channel's keyed values at the whole frames strictly inside its keys,
   as reads at other frames work them out (see keyed_read): values[i], the
   value at frame first + i, is there while known[i].  Made for a channel
   read at other frames in a row, kept until the keys change. */
struct FrameTable {
  int32_t channel = -1;
  int32_t first = 0;
  uint32_t count = 0;
  double *values = nullptr;
  uint8_t *known = nullptr;
  FrameTable() = default;
  FrameTable(FrameTable &&other) noexcept { *this = std::move(other); }
  FrameTable &operator=(FrameTable &&other) noexcept {
    if (this != &other) {
      release();
      channel = other.channel, first = other.first, count = other.count;
      values = other.values, known = other.known;
      other.values = nullptr, other.known = nullptr, other.channel = -1, other.count = 0;
    }
    return *this;
  }
  ~FrameTable() { release(); }
  void release(); /* channel_read.cpp */
};

/* The fields an evaluation reads come first, in the order of the reads that
   take them, on cache lines of the object's own (it starts on one): a read
   of a still object's pose takes the first line, a keyed read the first
   two or three, a world the first and its matrix.  A crowd's objects then
   cost a few lines each, not the dozen they span.  The lines named below are
   those of the 64-bit builds, asserted after Object; a 32-bit build's
   pointers are half as wide, and its fields fall on other lines. */
struct alignas(64) Object {
  /* ---- line 0: every read */
  Obj handle = 0;
  Obj parent = 0;
  int32_t channels = 0; /* 24, or 12 for sliders and instances: fixed when made */
  mutable uint32_t segment_hint = 0; /* where the last search of all the keys ended */
  bool custom = false; /* sliders and instances: 12 custom channels, no transform */
  /* Which keys include each channel, built on the first read after the
     keys changed in any way (keys_changed, also by motion_changing), so a
     read is a binary search rather than a pass over every key.  Bit c of full_channels says
     every key includes channel c; the other channels list their keys. */
  mutable bool indexed = false;
  mutable bool keys_sorted = true;
  mutable bool still = false; /* one key, holding every channel (while indexed) */
  /* world_serial names the cached world's bits; an object that stands
     still has it in product (world_is_product), see world_of_chain. */
  mutable bool world_is_product = false;
  /* The last world computed for the object (see world_into), while
     product_valid: under product_parent (last seen named
     product_parent_serial), with the channels product_channels (none when
     product_plain: no transform of its own); product_serial names it. */
  mutable bool product_valid = false, product_plain = false;
  mutable uint32_t full_channels = 0;
  /* Bit c: channel c of pose_values is this evaluation's.  The others are
     still the motion at pose_t, computed when first read. */
  mutable uint32_t pose_known = ~0u;
  mutable uint64_t pose_epoch = 0;
  mutable double pose_t = 0;
  mutable uint64_t world_epoch = 0;
  /* ---- line 1, from the last 8 bytes of line 0 (pose_values' data pointer;
     its end and capacity are line 1's first 16): the pose and what a read
     of the keys starts from */
  /* The pose, the evaluation under way's or the last one kept (its fade
     weight, fade_value, lies among the rarer fields): read them through
     pose_of and fade_of, which compute them
     from the keys on the first read of an evaluation, so an object nobody
     reads costs nothing. */
  mutable EvalVector<double> pose_values;
  /* The keys packed for reading: frames, and count() values and curves a key,
     in a block kept in key_store.h (shared by the objects whose keys pack
     the same; key_hold holds it). */
  mutable KeyArray<double> key_values, key_frames;
  mutable double key_span[2] = {0, 0}; /* the first key's frame and the last's, while indexed */
  /* ---- line 2: the spline reads and the world memo's names */
  /* For the spline reads (see index_keys): each key's value and slope per
     channel side by side, and each key's frame and straight and step channels. */
  mutable KeyArray<KeyHead> key_heads;
  mutable KeyArray<double> key_spline;
  mutable uint64_t world_serial = 0;
  mutable uint64_t product_serial = 0, product_parent_serial = 0;
  /* key_generation counts the indexings of the keys; product_key is the
     one whose key product's channels were read from, or 0. */
  mutable uint32_t key_generation = 0, product_key = 0;
  /* ---- line 3: the spline's width, CycleParam's, and what a changed world walks */
  mutable uint32_t spline_width = 0; /* pairs a key in key_spline */
  mutable uint32_t spline_varying = 0; /* the channels with pairs in key_spline */
  /* The value last passed to CycleParam, while cycle_epoch is the evaluation's. */
  mutable std::optional<double> cycle_value;
  mutable uint64_t cycle_epoch = 0;
  std::vector<Obj> children;
  mutable uint64_t fade_epoch = 0; /* fade_value is this evaluation's while fade_epoch is the pose's */
  /* ---- then what an evaluation reads now and then */
  mutable std::optional<double> fade_value;
  mutable KeyArray<int32_t> key_curves, key_masks;
  mutable KeyHold key_hold;
  std::vector<double> statics;
  mutable std::vector<std::vector<int32_t>> channel_keys;
  std::vector<int32_t> ends;
  mutable double product_channels[9] = {};
  mutable SegmentCursor cursor; /* see keyed_read */
  mutable FrameTable whole_frames; /* see keyed_read */
  mutable bool cursor_listed = false; /* in State::cursored */
  /* The world transform under the pose, while world_epoch is the state's:
     a cached world implies a cached parent world (see world_changed). */
  alignas(64) mutable Mat4 world{};
  mutable Mat4 product{}, product_parent{};

  /* The keys, one by one: read and changed through keys_of (channels.cpp).
     Once no key is marked and a call into the plug-in has returned, they are
     let go (keys_packed): then they live only in the packed copy, which holds
     all of them and is shared by the objects keyed alike (a crowd's
     characters replaying the same walks), until they are asked for again. */
  std::vector<Key> key_list;
  bool keys_packed = false;
  bool keys_listed = false; /* in State::keys_unpacked */
  std::string name, type;
  std::string draw_mode;
  void *type_data = nullptr;
  bool instance = false;
  bool listed_marked = false; /* in State::marked */
  std::vector<ChannelLabel> labels; /* in channel order */

  int32_t count() const { return channels; }
  /* Channel c's label, or null when it has none. */
  const ChannelLabel *label(int32_t c) const {
    for (const ChannelLabel &l : labels)
      if (l.channel == c) return &l;
    return nullptr;
  }
  /* Channel c's label, made (with no name and no range) when it has none. */
  ChannelLabel &label_at(int32_t c) {
    auto it = labels.begin();
    while (it != labels.end() && it->channel < c) ++it;
    if (it == labels.end() || it->channel != c) it = labels.insert(it, ChannelLabel{c, {}, 0, 0});
    return *it;
  }
  std::string channel_name(int32_t c) const {
    const ChannelLabel *l = label(c);
    return l ? l->name : std::string();
  }
  void keys_changed() {
    indexed = false;
    cursor = {};
    whole_frames.release();
  }
};

/* The cache lines Object's comments name, on the 64-bit builds: each line's
   first and last field on it, pose_values across lines 0 and 1. */
constexpr bool object_lines_hold = sizeof(void *) == 8;
#define KVH_ON_LINE(first, last, line)                                                  \
  static_assert(!object_lines_hold || (offsetof(Object, first) / 64 == (line) &&       \
                                       (offsetof(Object, last) + sizeof(Object::last) - 1) / 64 == (line)), \
                #first " to " #last " on line " #line " of Object")
KVH_ON_LINE(handle, world_epoch, 0);
KVH_ON_LINE(key_values, key_span, 1);
KVH_ON_LINE(key_heads, product_key, 2);
KVH_ON_LINE(spline_width, fade_epoch, 3);
#undef KVH_ON_LINE
static_assert(!object_lines_hold || offsetof(Object, pose_values) == 56, "pose_values from byte 56 of line 0");
static_assert(!object_lines_hold || offsetof(Object, fade_value) == 256, "the rarer fields after line 3");
static_assert(alignof(Object) == 64 && offsetof(Object, world) % 64 == 0, "Object and its world on lines of their own");

struct Link {
  Obj object; /* 0: dropped, until the links are compacted */
  int32_t channel;
  double *address;
  double value = 0; /* what the last refresh wrote, when live */
  bool live = false;
  Obj instance = 0; /* whose call made it: 0 outside any instance's */
  uint64_t stamp = 0; /* the links_stamp its value and live were worked out at */
};

struct Group {
  int32_t handle;
  std::string name;
  std::vector<Obj> members;
};

/* Save and load contexts handed to the plug-in as message data. */
struct FormatContext {
  bool saving = false;
  std::vector<DataBlock> blocks;
};

struct Host::State {
  /* library */
  void *library = nullptr;
  std::string copy_path;
  EntryReport report;
  int32_t version_word = 0x100000;
  int32_t kind_word = 2;
  std::set<std::string> omitted;
  std::vector<LookupRecord> lookups;
  kv_access_fn access = nullptr;
  std::string registered_name, description;
  int32_t registered_kind = 0;
  std::vector<AccessDecl> access_decls;
  int depth = 0; /* nesting of calls into the plug-in */

  /* scene */
  std::map<Obj, Object, std::less<Obj>, EvalAllocator<std::pair<const Obj, Object>>> objects;
  std::vector<Obj> roots;
  /* Every object by its name (names are unique), and for each name that
     unique_name has numbered, the lowest number that may still be free:
     every number below it is taken. */
  std::unordered_map<std::string, Obj> named;
  std::unordered_map<std::string, size_t> name_numbers;
  Obj next_handle = 1;
  Obj current = 0;
  std::vector<Obj> selection;
  std::vector<Obj> instances;
  /* The data links in the order they were made, with the dropped ones
     among them until there are as many dropped as kept (loader.cpp). */
  std::vector<Link> links;
  size_t links_dropped = 0;
  /* A link's value is its channel's at links_frame when its stamp is
     links_stamp, which moves on when the frame or a motion changes
     (links_dirty). */
  bool links_dirty = true;
  double links_frame = 0;
  uint64_t links_stamp = 1;
  /* The places in links of each instance's links (0: those made outside any
     instance's call), of the links to each object, and of the link at each
     address; made again after the links are compacted. */
  std::unordered_map<Obj, std::vector<uint32_t>> link_groups, link_targets;
  std::unordered_map<const double *, uint32_t> link_at;
  bool link_groups_stale = true;
  Obj calling = 0; /* the instance of the innermost call into the plug-in */
  std::vector<Obj> marked; /* objects that may have keys marked for deletion */
  std::vector<Obj> keys_unpacked; /* objects whose keys may be let go (keys_let_go) */
  /* Objects whose pose_epoch is not this one have the pose of pose_time
     still to compute; world_epoch likewise for the world transforms. */
  uint64_t pose_epoch = 1, world_epoch = 1;
  /* The last serial given to a world matrix (see world_into); 0 and 1 are reserved. */
  mutable uint64_t last_world_serial = 1;
  double pose_time = 0;

  /* frames */
  double frame = 0, calc_frame = 0;
  bool evaluating = false;
  /* The objects whose cursor (Object::cursor) may hold a segment or whose
     table of whole frames (Object::whole_frames) may hold values: neither
     answers for the frame being evaluated, so when that frame changes
     (set_calc_frame) the cursors are emptied and the tables forget it. */
  mutable std::vector<Obj> cursored;
  double range_first = 0, range_last = 60, fps = 24;

  /* groups */
  std::vector<Group> groups;
  GroupEnd group_end = GroupEnd::Empty;

  /* panel */
  std::vector<Block> blocks;
  std::map<int32_t, Control> controls;
  int32_t next_control = 1;
  std::vector<std::pair<std::string, int32_t>> block_settings;
  Obj shown = 0;

  /* formats: block handles valid during one save or load message */
  std::map<int32_t, DataBlock *> live_blocks;
  int32_t next_block = 1;

  /* logs */
  std::vector<Message> messages;
  bool call_log = false;
  std::vector<CallRecord> calls;
  std::vector<std::string> unexpected;

  /* The objects by handle, for lookups without a search: the map's
     elements stay where they are, so these pointers hold until erased. */
  std::vector<Object *> by_handle;
  /* By handle too: each object's parent, first child and next sibling, as
     the child lists and the roots have them, so walking the scene reads a
     few small rows rather than every object it passes. */
  struct Family {
    Obj parent = 0, first = 0, next = 0;
  };
  std::vector<Family> family;

  Object *get(Obj h) {
    return h > 0 && static_cast<size_t>(h) < by_handle.size() ? by_handle[static_cast<size_t>(h)] : nullptr;
  }
  const Object *get(Obj h) const {
    return h > 0 && static_cast<size_t>(h) < by_handle.size() ? by_handle[static_cast<size_t>(h)] : nullptr;
  }
};

/* The active host's state, or null: read on every host function call. */
extern Host::State *active_host_state;
/* What the quick paths answer from (served.h): the active host's state
   while its call log is off, else null, and its tables by handle, so that
   an answer reads its row without reading the state first.  Empty until
   the active state is found again; kept by quick_refresh whenever the
   active state, its call log or the size of its tables change. */
struct QuickView {
  Host::State *state = nullptr;
  Object *const *objects = nullptr;
  size_t object_count = 0;
  const Host::State::Family *rows = nullptr;
  size_t row_count = 0;
};
extern QuickView quick_view;
/* The object of a handle as the quick paths find it, or null. */
inline Object *quick_object(Obj h) {
  const QuickView &q = quick_view;
  return static_cast<uint32_t>(h) < q.object_count ? q.objects[static_cast<size_t>(h)] : nullptr;
}
void quick_refresh();
Host::State *find_active_state();
inline Host::State *active_state() { return active_host_state ? active_host_state : find_active_state(); }

/* scene.cpp */
Obj scene_create(Host::State &s, const std::string &type, const std::string &name);
std::string unique_name(Host::State &s, const std::string &base);
void scene_unlink(Host::State &s, Object &o);
void scene_relink_roots(Host::State &s); /* after the roots list was changed whole */
void scene_link(Host::State &s, Object &o, Obj parent);
bool scene_is_ancestor(const Host::State &s, Obj ancestor, Obj object);
void scene_delete(Host::State &s, Obj h);
void scene_order(const Host::State &s, Obj h, std::vector<Obj> &out);

/* channels.cpp: the keys (channel_read.h reads them) */
/* o's keys, to read or change: unpacked from the packed copy when they were
   let go, and listed to be let go again once the call into the plug-in that
   asked for them has returned. */
std::vector<Key> &keys_of(Host::State &s, Object &o);
/* o's keys, only to read: its own, or a copy unpacked into scratch. */
const std::vector<Key> &keys_read(const Object &o, std::vector<Key> &scratch);
/* How many keys o has, and key k's frame, with nothing unpacked. */
size_t keys_count(const Object &o);
double keys_frame(const Object &o, size_t k);
/* The listed objects' keys let go, each packed and kept only there while
   none of its keys is marked for deletion. */
void keys_let_go(Host::State &s);
int32_t key_find(const Object &o, double frame);
int32_t key_insert(Host::State &s, Object &o, double frame);
void keys_sweep(Host::State &s, Object &o);
void keys_sweep_depth(Host::State &s, int depth);
void set_static_channel(Host::State &s, Object &o, int32_t ch, double v);
/* Value i of an array the plug-in passed.  Read one double at a time: the
   plug-in has most often just stored them one by one, and a wider load over
   two such stores waits until both have reached the cache. */
inline double passed_value(const double *values, int32_t i) { return static_cast<const volatile double *>(values)[i]; }
/* transforms.cpp: where an object's channels come from */
enum class Source { Evaluated, Keyed, Static };
Mat4 world_from(const Host::State &s, Obj h, Source src, double t);
/* The translation of world_from's answer, into xyz[0 .. 3). */
void world_translation(const Host::State &s, Obj h, Source src, double t, double *xyz);
/* The same under the pose for a still object below a world cached in this
   evaluation (parent's, or the root's when parent is null), cached in turn;
   it neither allocates nor throws.  False, with nothing changed, for any
   other object. */
bool still_world_translation(const Host::State &s, const Object &o, const Object *parent, double *xyz);
Mat4 parent_world(const Host::State &s, const Object &o, Source src, double t);
/* The worlds of many objects, each shared ancestor's computed once. */
std::vector<Mat4> worlds_from(const Host::State &s, const std::vector<Obj> &objects, Source src, double t);
Mat4 object_local(const Object &o, const std::vector<double> &channels);
void write_local(std::vector<double> &channels, const Mat4 &local); /* position, angles, scale */
void write_local(EvalVector<double> &channels, const Mat4 &local);
Mat4 rotation_only(const Mat4 &a);
/* The product of two rotations (no translation, as rotation_only makes
   them), the same bits as mat_mul's. */
Mat4 rotation_product(const Mat4 &a, const Mat4 &b);
/* world_from's answer for o (null: the root), without a copy: a cached
   world, or scratch when nothing is cached. */
const Mat4 &world_of_chain(const Host::State &s, const Object *o, Source src, double t, Mat4 &scratch);
Mat4 rotation_matrix(double h, double p, double b);

/* evaluation.cpp */
void evaluate_poses(Host::State &s, double t);
std::optional<double> &fade_of(const Host::State &s, const Object &o);
/* Before o's keys, statics, curves, masks or ends change: its pending pose
   is computed from the motion as it stood. */
void motion_changing(Host::State &s, Object &o);
/* After o's pose or parent changed: the cached worlds of o and below go. */
void world_changed(const Host::State &s, const Object &o);

/* loader.cpp: every call into the plug-in goes through these */
int32_t call_access(Host::State &s, void *data, Obj instance, int32_t type, uint64_t subcode);
int32_t call_control(Host::State &s, const Control &c, Obj instance, uint64_t event);
/* Before a call for instance (0: for none, or all of them). */
void refresh_links(Host::State &s, Obj instance = 0);
void drop_links(Host::State &s, Obj object);
/* Links channel of object to address for the instance being called, in place of any link there. */
void add_link(Host::State &s, Obj object, int32_t channel, double *address);

/* lookup.cpp */
void log_values(const double *values, int32_t n);
void record_unexpected(const char *name);

/* messages.cpp */
void log_message(Host::State &s, const std::string &title, uint32_t flags, const std::string &text);
void scene_reparent_keeping_world(Host::State &s, Object &c, Obj parent); /* last child of parent, still in place */

/* panel.cpp */
void panel_refresh(Host::State &s);

}  // namespace kvh

/* The host functions, one per name the module calls. */
namespace kvh::fx {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline)
#define KV_CALLED(bit, name, ret, args) ret KV_CALL name args;
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
}  // namespace kvh::fx

/* Every read of a channel: its plan, the pose, the keyed motion. */
#include "channel_read.h"

#endif
