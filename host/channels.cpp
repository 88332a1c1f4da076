/* Static values, keys, curves and end behaviours: the plain keyed motion as
   it is kept and changed (channel_read.cpp reads it). */
#include <algorithm>
#include <bit>
#include <cmath>

#include "host_state.h"

namespace kvh {

/* ---- the keys, one by one or packed ---- */

/* Every key of o as it was let go, from the packed copy: its frame, values,
   curves and mask (no key was marked). */
static void keys_unpack(const Object &o, std::vector<Key> &keys) {
  // The packed arrays hold one row of width entries per key, so channel c of key k lies at k *
  // width + c: with 6 channels, key 2 takes entries 12 to 17.
  const size_t count = o.key_frames.size(), width = static_cast<size_t>(o.count());
  keys.resize(count);
  for (size_t k = 0; k < count; ++k) {
    Key &key = keys[k];
    // The vector may be a scratch one used before, so each key starts again from its defaults;
    // this also leaves it unmarked, which is right because keys_let_go packs no object that has a
    // marked key.
    key = Key{};
    key.frame = o.key_frames[k];
    key.values.assign(o.key_values.data() + k * width, o.key_values.data() + (k + 1) * width);
    key.curves.assign(o.key_curves.data() + k * width, o.key_curves.data() + (k + 1) * width);
    key.mask = o.key_masks[k];
  }
}

// Gives the keys as a list that may be changed, unpacking them first if need be. The reference,
// and pointers to keys in it, hold only until a key is inserted or erased or keys_let_go packs the
// object again.
std::vector<Key> &keys_of(Host::State &s, Object &o) {
  if (o.keys_packed) {
    keys_unpack(o, o.key_list);
    o.keys_packed = false;
  }
  // Listed once per unpacking, whether or not the keys were ever packed, so that keys_let_go can
  // find this object without visiting the others.
  if (!o.keys_listed) {
    o.keys_listed = true;
    s.keys_unpacked.push_back(o.handle);
  }
  return o.key_list;
}

// Reads the keys without switching the object to its list form. The result is either the object's
// own list or scratch, so scratch must live as long as the result is used.
const std::vector<Key> &keys_read(const Object &o, std::vector<Key> &scratch) {
  if (!o.keys_packed) return o.key_list;
  keys_unpack(o, scratch);
  return scratch;
}

// This and keys_frame answer from whichever form holds the keys at present, so asking for a count
// or a frame unpacks nothing.
size_t keys_count(const Object &o) { return o.keys_packed ? o.key_frames.size() : o.key_list.size(); }
double keys_frame(const Object &o, size_t k) { return o.keys_packed ? o.key_frames[k] : o.key_list[k].frame; }

// Packs the keys of the objects that keys_of listed. Objects that are gone drop off the list, and
// those with marked keys stay on it, since the packed form has no place for a mark.
void keys_let_go(Host::State &s) {
  if (s.keys_unpacked.empty()) return;
  size_t kept = 0;
  for (Obj h : s.keys_unpacked) {
    Object *o = s.get(h);
    if (!o) continue;
    if (std::any_of(o->key_list.begin(), o->key_list.end(), [](const Key &k) { return k.marked; })) {
      // Compacts the list while it is being read: kept never passes the entry being visited, so no
      // unread handle is overwritten.
      s.keys_unpacked[kept++] = h; /* to be swept first */
      continue;
    }
    // The packed copy must be up to date before the list is cleared, because from then on it is
    // the only copy of the keys.
    keys_ready(*o);
    o->key_list.clear();
    o->key_list.shrink_to_fit();
    o->keys_packed = true;
    o->keys_listed = false;
  }
  s.keys_unpacked.resize(kept);
}

// Finds the first key within kFrameTolerance of frame, or -1. Marked keys are found too, which
// lets fxKeyCreate bring one back.
int32_t key_find(const Object &o, double frame) {
  const size_t count = keys_count(o);
  for (size_t i = 0; i < count; ++i)
    if (std::fabs(keys_frame(o, i) - frame) <= kFrameTolerance) return static_cast<int32_t>(i);
  return -1;
}

int32_t key_insert(Host::State &s, Object &o, double frame) {
  Key k;
  k.frame = frame;
  // Taken from the motion before the key goes in, so the new key starts with the values the object
  // already had at that frame, in every channel.
  k.values = motion_at(o, frame);
  k.curves.assign(o.count(), kCurveSpline);
  std::vector<Key> &keys = keys_of(s, o);
  // Keeps the keys in frame order: with keys at 0, 10 and 20, a new one at 15 goes before 20 and
  // gets index 2. With no later key it goes to the end. Indices of later keys move up by one.
  auto it = std::find_if(keys.begin(), keys.end(), [&](const Key &x) { return x.frame > frame; });
  it = keys.insert(it, k);
  o.keys_changed();
  return static_cast<int32_t>(it - keys.begin());
}

void keys_sweep(Host::State &s, Object &o) {
  std::vector<Key> &keys = keys_of(s, o);
  bool all = std::all_of(keys.begin(), keys.end(), [](const Key &k) { return k.marked; });
  // An object that has keys keeps at least one: when every key is marked, the first is spared. The
  // test for an empty list is needed because all_of is true of no keys.
  if (all && !keys.empty()) keys.front().marked = false;
  if (std::erase_if(keys, [](const Key &k) { return k.marked; })) o.keys_changed();
}

/* Only the objects fxKeyDelete marked keys of are visited; an object stays
   listed while it has marked keys left (marked deeper down, or outside). */
void keys_sweep_depth(Host::State &s, int depth) {
  if (s.marked.empty()) return;
  // Takes marks made at this depth or deeper: at depth 2, keys marked at depths 2 and 3 go, and
  // one marked at depth 1 waits for a sweep at depth 1 or less.
  auto swept = [&](const Key &k) { return k.marked && k.mark_depth >= depth; };
  std::vector<Obj> listed;
  // The list is taken out first, so that objects still holding marked keys can be put back on
  // s.marked while the old entries are being walked.
  listed.swap(s.marked);
  for (Obj h : listed) {
    Object *o = s.get(h);
    if (!o) continue;
    std::vector<Key> &keys = keys_of(s, *o);
    if (std::any_of(keys.begin(), keys.end(), swept)) {
      motion_changing(s, *o);
      // Spares the first key when all would go, as keys_sweep does; the any_of above has already
      // shown that there is a first key.
      if (std::all_of(keys.begin(), keys.end(), swept)) keys.front().marked = false;
      std::erase_if(keys, swept);
      o->keys_changed();
    }
    o->listed_marked = std::any_of(keys.begin(), keys.end(), [](const Key &k) { return k.marked; });
    if (o->listed_marked) s.marked.push_back(h);
  }
}

void set_static_channel(Host::State &s, Object &o, int32_t ch, double v) {
  if (ch < 0 || ch >= o.count()) return;
  o.statics[ch] = v;
  // An object whose only key is at frame 0 has that key follow the static value: setting 8 over a
  // key of 5 at frame 0 makes the key 8, while a lone key at frame 10 keeps its value.
  if (keys_count(o) == 1 && std::fabs(keys_frame(o, 0)) <= kFrameTolerance) keys_of(s, o)[0].values[ch] = v;
}


/* ---- public API ---- */

static Object *obj(Host::State &s, Obj h) { return s.get(h); }

double Host::static_value(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? o->statics[channel] : 0;
}
void Host::set_static(Obj object, int32_t channel, double value) {
  Object *o = obj(*s_, object);
  if (!o) return;
  motion_changing(*s_, *o);
  set_static_channel(*s_, *o, channel, value);
}
int32_t Host::key_count(Obj object) const {
  const Object *o = s_->get(object);
  return o ? static_cast<int32_t>(keys_count(*o)) : 0;
}
double Host::key_frame(Obj object, int32_t key) const {
  const Object *o = s_->get(object);
  return o && key >= 0 && static_cast<size_t>(key) < keys_count(*o) ? keys_frame(*o, static_cast<size_t>(key)) : 0;
}
// Sets one channel of the key at frame, making the key if there is none; the other channels of a
// new key take the motion's values there and a spline curve. Returns the key's index, or -1 for an
// unknown object or channel.
int32_t Host::set_key(Obj object, double frame, int32_t channel, double value, int32_t curve) {
  Object *o = obj(*s_, object);
  if (!o || channel < 0 || channel >= o->count()) return -1;
  motion_changing(*s_, *o);
  int32_t k = key_find(*o, frame);
  if (k < 0) k = key_insert(*s_, *o, frame);
  Key &key = keys_of(*s_, *o)[static_cast<size_t>(k)];
  key.values[channel] = value;
  key.curves[channel] = curve;
  return k;
}
// The index is checked before keys_of is called, so a bad one unpacks nothing. A good one unpacks
// the object even when the caller only reads, as key_value and key_curve do.
static Key *key_of(Host::State &s, Obj object, int32_t key) {
  Object *o = s.get(object);
  if (!o || key < 0 || static_cast<size_t>(key) >= keys_count(*o)) return nullptr;
  return &keys_of(s, *o)[static_cast<size_t>(key)];
}
double Host::key_value(Obj object, int32_t key, int32_t channel) const {
  const Key *k = key_of(*s_, object, key);
  return k && channel >= 0 && channel < static_cast<int32_t>(k->values.size()) ? k->values[channel] : 0;
}
void Host::set_key_value(Obj object, int32_t key, int32_t channel, double value) {
  Key *k = key_of(*s_, object, key);
  if (k && channel >= 0 && channel < static_cast<int32_t>(k->values.size())) {
    motion_changing(*s_, *s_->get(object));
    k->values[channel] = value;
  }
}
int32_t Host::key_curve(Obj object, int32_t key, int32_t channel) const {
  const Key *k = key_of(*s_, object, key);
  return k && channel >= 0 && channel < static_cast<int32_t>(k->curves.size()) ? k->curves[channel] : 0;
}
void Host::set_key_curve(Obj object, int32_t key, int32_t channel, int32_t curve) {
  Key *k = key_of(*s_, object, key);
  if (k && channel >= 0 && channel < static_cast<int32_t>(k->curves.size())) {
    motion_changing(*s_, *s_->get(object));
    k->curves[channel] = curve;
  }
}
int32_t Host::key_inclusion(Obj object, int32_t key) const {
  const Key *k = key_of(*s_, object, key);
  return k ? k->mask : 0;
}
void Host::set_key_inclusion(Obj object, int32_t key, int32_t mask) {
  if (Key *k = key_of(*s_, object, key)) {
    motion_changing(*s_, *s_->get(object));
    k->mask = mask;
    // The mask bears on more than one key's own data, so the change is announced as a change to
    // the set of keys, which also empties the cursor.
    s_->get(object)->keys_changed();
  }
}
bool Host::key_marked(Obj object, int32_t key) const {
  const Key *k = key_of(*s_, object, key);
  return k && k->marked;
}
// Erases at once, unlike fxKeyDelete, and refuses to remove the last key. Later keys move down by
// one index.
void Host::delete_key(Obj object, int32_t key) {
  Object *o = obj(*s_, object);
  if (!o || key < 0 || static_cast<size_t>(key) >= keys_count(*o) || keys_count(*o) < 2) return;
  motion_changing(*s_, *o);
  std::vector<Key> &keys = keys_of(*s_, *o);
  keys.erase(keys.begin() + key);
  o->keys_changed();
}
int32_t Host::channel_end(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? o->ends[channel] : 0;
}
void Host::set_channel_end(Obj object, int32_t channel, int32_t end) {
  Object *o = obj(*s_, object);
  if (o && channel >= 0 && channel < o->count()) {
    motion_changing(*s_, *o);
    o->ends[channel] = end;
  }
}
// Reads the keyed motion even at the frame being evaluated, so values written into this
// evaluation's pose do not show here.
double Host::keyed_value(Obj object, int32_t channel, double frame) const {
  const Object *o = s_->get(object);
  return o ? channel_at(*o, channel, frame) : 0;
}

/* ---- host functions ---- */
namespace fx {

// Keys marked by fxKeyDelete still count until they are swept. For an unknown object the count is
// set to 0 and the call returns 0.
int32_t KV_CALL fxMotionNumKeys(kv_obj object, int32_t *count, int32_t) {
  const Object *o = active_state()->get(object);
  if (!count) return 0;
  *count = o ? static_cast<int32_t>(keys_count(*o)) : 0;
  return o ? 1 : 0;
}

int32_t KV_CALL fxChannelSetup(kv_obj object, const char *name, int32_t index, int32_t, double value,
                               double minimum, double maximum, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o || index < 0 || index >= o->count()) return 0;
  motion_changing(s, *o);
  ChannelLabel &label = o->label_at(index);
  label.name = name ? name : "";
  label.low = minimum;
  label.high = maximum;
  set_static_channel(s, *o, index, value);
  // The value goes into this evaluation's pose as well as the statics, so a read at the current
  // frame sees it at once; world_changed follows because the channel may be part of the transform.
  pose_of(s, *o)[index] = value;
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxChannelDataLink(kv_obj object, int32_t channel, int32_t mode, double *address, int32_t) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || !address || mode != 2 || channel < 0 || channel >= o->count()) return 0;
  // The address is kept for later, and also filled right away with the keyed value at s.frame.
  add_link(s, object, channel, address);
  *address = channel_at(*o, channel, s.frame);
  return 1;
}

int32_t KV_CALL fxChannelOptionsSet(kv_obj object, int32_t, int32_t) {
  return active_state()->get(object) ? 1 : 0;
}

int32_t KV_CALL fxKeyEditBegin(int32_t, kv_obj object, int32_t) { return active_state()->get(object) ? 1 : 0; }

// Sweeps every marked key of the object, whatever depth it was marked at, whereas keys_sweep_depth
// looks at the depth.
int32_t KV_CALL fxKeyEditEnd(int32_t, kv_obj object, int32_t) {
  Object *o = active_state()->get(object);
  if (!o) return 0;
  motion_changing(*active_state(), *o);
  keys_sweep(*active_state(), *o);
  return 1;
}

static Key *key_at(kv_obj object, int32_t key, Object **owner = nullptr) {
  Object *o = active_state()->get(object);
  // Set before any check can fail, so callers may pass an uninitialised pointer and test it
  // afterwards; it is null for an unknown object.
  if (owner) *owner = o;
  if (!o || key < 0 || static_cast<size_t>(key) >= keys_count(*o)) return nullptr;
  return &keys_of(*active_state(), *o)[static_cast<size_t>(key)];
}

int32_t KV_CALL fxKeyChannelsGet(kv_obj object, int32_t key, int32_t selector, double *values, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  // A rotation gives first 3 and n 3, so values[0..2] come from the key's channels 3 to 5. The
  // world position gives n 0 and is refused, as a key holds no such thing.
  const ChannelRun run = o ? selector_run(*o, selector) : ChannelRun{};
  if (!k || !values || run.n == 0) return 0;
  const int32_t first = run.first, n = run.n;
  for (int32_t i = 0; i < n; ++i) values[i] = k->values[first + i];
  return 1;
}

int32_t KV_CALL fxKeyChannelsSet(kv_obj object, int32_t key, int32_t selector, const double *values, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  const ChannelRun run = o ? selector_run(*o, selector) : ChannelRun{};
  if (!k || !values || run.n == 0) return 0;
  const int32_t first = run.first, n = run.n;
  log_values(values, n);
  motion_changing(*active_state(), *o);
  for (int32_t i = 0; i < n; ++i) k->values[first + i] = values[i];
  return 1;
}

int32_t KV_CALL fxKeyInclusionGet(kv_obj object, int32_t key, int32_t *mask, int32_t) {
  Key *k = key_at(object, key);
  if (!k || !mask) return 0;
  *mask = k->mask;
  return 1;
}

int32_t KV_CALL fxKeyInclusionSet(kv_obj object, int32_t key, int32_t mask, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k) return 0;
  motion_changing(*active_state(), *o);
  k->mask = mask;
  o->keys_changed();
  return 1;
}

int32_t KV_CALL fxKeyCreate(kv_obj object, double frame, int32_t *key, int32_t) {
  Object *o = active_state()->get(object);
  // A frame that is not a number would compare false with every other, so key_find could never
  // find its key and the frame order would break.
  if (!o || !std::isfinite(frame)) return 0;
  motion_changing(*active_state(), *o);
  int32_t k = key_find(*o, frame);
  // Returns 2 when a key was already there, 1 when one was made, and 0 on failure.
  int32_t r = 2;
  if (k >= 0) {
    keys_of(*active_state(), *o)[static_cast<size_t>(k)].marked = false; /* made again: no longer deleted */
  } else {
    k = key_insert(*active_state(), *o, frame);
    r = 1;
  }
  if (key) *key = k;
  return r;
}

int32_t KV_CALL fxKeyDelete(kv_obj object, int32_t key, int32_t) {
  Host::State &s = *active_state();
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k) return 0;
  // The key is only marked here, so the indices of the other keys stay good until a sweep. Marking
  // it again replaces the depth with the current one.
  k->marked = true;
  k->mark_depth = s.depth;
  if (!o->listed_marked) {
    o->listed_marked = true;
    s.marked.push_back(object);
  }
  return 1;
}

int32_t KV_CALL fxChannelEndSet(kv_obj object, int32_t channel, int32_t end, int32_t) {
  Object *o = active_state()->get(object);
  if (!o || channel < 0 || channel >= o->count()) return 0;
  motion_changing(*active_state(), *o);
  o->ends[channel] = end;
  return 1;
}

int32_t KV_CALL fxChannelEndGet(kv_obj object, int32_t channel, int32_t *end, int32_t) {
  Object *o = active_state()->get(object);
  if (!o || !end || channel < 0 || channel >= o->count()) return 0;
  *end = o->ends[channel];
  return 1;
}

int32_t KV_CALL fxKeyCurveSet(kv_obj object, int32_t key, int32_t channel, int32_t curve, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  // A key found means key_at also set o, so o->count() is reached only with an object.
  if (!k || channel < 0 || channel >= o->count()) return 0;
  motion_changing(*active_state(), *o);
  k->curves[channel] = curve;
  return 1;
}

int32_t KV_CALL fxKeyCurveGet(kv_obj object, int32_t key, int32_t channel, int32_t *curve, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k || !curve || channel < 0 || channel >= o->count()) return 0;
  *curve = k->curves[channel];
  return 1;
}

}  // namespace fx
}  // namespace kvh
