/* Static values, keys, curves and end behaviours: the plain keyed motion as
   it is kept and changed (channel_read.cpp reads it). */
#include <algorithm>
#include <bit>
#include <cmath>

#include "host_state.h"

namespace kvh {

int32_t key_find(const Object &o, double frame) {
  for (size_t i = 0; i < o.keys.size(); ++i)
    if (std::fabs(o.keys[i].frame - frame) <= kFrameTolerance) return static_cast<int32_t>(i);
  return -1;
}

int32_t key_insert(Object &o, double frame) {
  Key k;
  k.frame = frame;
  k.values = motion_at(o, frame);
  k.curves.assign(o.count(), kCurveSpline);
  auto it = std::find_if(o.keys.begin(), o.keys.end(), [&](const Key &x) { return x.frame > frame; });
  it = o.keys.insert(it, k);
  o.keys_changed();
  return static_cast<int32_t>(it - o.keys.begin());
}

void keys_sweep(Object &o) {
  bool all = std::all_of(o.keys.begin(), o.keys.end(), [](const Key &k) { return k.marked; });
  if (all && !o.keys.empty()) o.keys.front().marked = false;
  if (std::erase_if(o.keys, [](const Key &k) { return k.marked; })) o.keys_changed();
}

/* Only the objects fxKeyDelete marked keys of are visited; an object stays
   listed while it has marked keys left (marked deeper down, or outside). */
void keys_sweep_depth(Host::State &s, int depth) {
  if (s.marked.empty()) return;
  auto swept = [&](const Key &k) { return k.marked && k.mark_depth >= depth; };
  std::vector<Obj> listed;
  listed.swap(s.marked);
  for (Obj h : listed) {
    Object *o = s.get(h);
    if (!o) continue;
    if (std::any_of(o->keys.begin(), o->keys.end(), swept)) {
      motion_changing(s, *o);
      if (std::all_of(o->keys.begin(), o->keys.end(), swept)) o->keys.front().marked = false;
      std::erase_if(o->keys, swept);
      o->keys_changed();
    }
    o->listed_marked = std::any_of(o->keys.begin(), o->keys.end(), [](const Key &k) { return k.marked; });
    if (o->listed_marked) s.marked.push_back(h);
  }
}

void set_static_channel(Object &o, int32_t ch, double v) {
  if (ch < 0 || ch >= o.count()) return;
  o.statics[ch] = v;
  if (o.keys.size() == 1 && std::fabs(o.keys[0].frame) <= kFrameTolerance) o.keys[0].values[ch] = v;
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
  set_static_channel(*o, channel, value);
}
int32_t Host::key_count(Obj object) const {
  const Object *o = s_->get(object);
  return o ? static_cast<int32_t>(o->keys.size()) : 0;
}
double Host::key_frame(Obj object, int32_t key) const {
  const Object *o = s_->get(object);
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? o->keys[key].frame : 0;
}
int32_t Host::set_key(Obj object, double frame, int32_t channel, double value, int32_t curve) {
  Object *o = obj(*s_, object);
  if (!o || channel < 0 || channel >= o->count()) return -1;
  motion_changing(*s_, *o);
  int32_t k = key_find(*o, frame);
  if (k < 0) k = key_insert(*o, frame);
  o->keys[k].values[channel] = value;
  o->keys[k].curves[channel] = curve;
  return k;
}
static Key *key_of(Host::State &s, Obj object, int32_t key) {
  Object *o = s.get(object);
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? &o->keys[key] : nullptr;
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
    s_->get(object)->keys_changed();
  }
}
bool Host::key_marked(Obj object, int32_t key) const {
  const Key *k = key_of(*s_, object, key);
  return k && k->marked;
}
void Host::delete_key(Obj object, int32_t key) {
  Object *o = obj(*s_, object);
  if (!o || key < 0 || key >= static_cast<int32_t>(o->keys.size()) || o->keys.size() < 2) return;
  motion_changing(*s_, *o);
  o->keys.erase(o->keys.begin() + key);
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
double Host::keyed_value(Obj object, int32_t channel, double frame) const {
  const Object *o = s_->get(object);
  return o ? channel_at(*o, channel, frame) : 0;
}

/* ---- host functions ---- */
namespace fx {

int32_t KV_CALL fxMotionNumKeys(kv_obj object, int32_t *count, int32_t) {
  const Object *o = active_state()->get(object);
  if (!count) return 0;
  *count = o ? static_cast<int32_t>(o->keys.size()) : 0;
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
  set_static_channel(*o, index, value);
  pose_of(s, *o)[index] = value;
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxChannelDataLink(kv_obj object, int32_t channel, int32_t mode, double *address, int32_t) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || !address || mode != 2 || channel < 0 || channel >= o->count()) return 0;
  std::erase_if(s.links, [&](const Link &l) { return l.address == address; });
  s.links.push_back({object, channel, address, 0, false, s.calling});
  s.link_groups_stale = true;
  *address = channel_at(*o, channel, s.frame);
  s.links_dirty = true;
  return 1;
}

int32_t KV_CALL fxChannelOptionsSet(kv_obj object, int32_t, int32_t) {
  return active_state()->get(object) ? 1 : 0;
}

int32_t KV_CALL fxKeyEditBegin(int32_t, kv_obj object, int32_t) { return active_state()->get(object) ? 1 : 0; }

int32_t KV_CALL fxKeyEditEnd(int32_t, kv_obj object, int32_t) {
  Object *o = active_state()->get(object);
  if (!o) return 0;
  motion_changing(*active_state(), *o);
  keys_sweep(*o);
  return 1;
}

static Key *key_at(kv_obj object, int32_t key, Object **owner = nullptr) {
  Object *o = active_state()->get(object);
  if (owner) *owner = o;
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? &o->keys[key] : nullptr;
}

int32_t KV_CALL fxKeyChannelsGet(kv_obj object, int32_t key, int32_t selector, double *values, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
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
  if (!o || !std::isfinite(frame)) return 0;
  motion_changing(*active_state(), *o);
  int32_t k = key_find(*o, frame);
  int32_t r = 2;
  if (k >= 0) {
    o->keys[k].marked = false; /* made again: no longer deleted */
  } else {
    k = key_insert(*o, frame);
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
