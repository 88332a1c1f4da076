/* Scene objects: names, hierarchy, current object, selection, type data. */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host_state.h"
#include "served.h"

namespace kvh {

/* base itself when it is free, else base1, base2, ...: the lowest free
   number.  The numbers below name_numbers[base] are known to be taken, so
   a row of thousands of "FootStep" markers does not count up from 1 for
   each new one. */
std::string unique_name(Host::State &s, const std::string &base) {
  if (!s.named.count(base)) return base;
  size_t &n = s.name_numbers.try_emplace(base, 1).first->second;
  while (s.named.count(base + std::to_string(n))) ++n;
  return base + std::to_string(n);
}

/* A name given up: when it is some base's number (up to nine digits, no
   leading zero), that number is free again for that base. */
static void name_freed(Host::State &s, const std::string &name) {
  s.named.erase(name);
  size_t digits = 0, number = 0, scale = 1;
  for (size_t i = name.size(); i-- > 0 && digits < 9 && name[i] >= '0' && name[i] <= '9';) {
    ++digits;
    number += static_cast<size_t>(name[i] - '0') * scale;
    scale *= 10;
    if (name[i] == '0') continue;
    auto it = s.name_numbers.find(name.substr(0, i));
    if (it != s.name_numbers.end() && number < it->second) it->second = number;
  }
}

void scene_link(Host::State &s, Object &o, Obj parent) {
  Object *p = s.get(parent);
  world_changed(s, o);
  o.parent = p ? parent : 0;
  std::vector<Obj> &list = p ? p->children : s.roots;
  if (!list.empty()) s.family[static_cast<size_t>(list.back())].next = o.handle;
  else if (p) s.family[static_cast<size_t>(parent)].first = o.handle;
  list.push_back(o.handle);
  s.family[static_cast<size_t>(o.handle)].next = 0;
  s.family[static_cast<size_t>(o.handle)].parent = o.parent;
}

void scene_unlink(Host::State &s, Object &o) {
  Object *p = s.get(o.parent);
  world_changed(s, o);
  std::vector<Obj> &list = p ? p->children : s.roots;
  auto it = std::find(list.begin(), list.end(), o.handle);
  if (it != list.end()) {
    Obj prev = it == list.begin() ? 0 : *(it - 1), next = it + 1 == list.end() ? 0 : *(it + 1);
    if (prev) s.family[static_cast<size_t>(prev)].next = next;
    else if (p) s.family[static_cast<size_t>(o.parent)].first = next;
    list.erase(it);
  }
  s.family[static_cast<size_t>(o.handle)].next = 0;
  s.family[static_cast<size_t>(o.handle)].parent = 0;
  o.parent = 0;
}

void scene_relink_roots(Host::State &s) {
  for (size_t i = 0; i < s.roots.size(); ++i)
    s.family[static_cast<size_t>(s.roots[i])].next = i + 1 < s.roots.size() ? s.roots[i + 1] : 0;
}

/* Walks up from object and down through ancestor's descendants by turns,
   one step each, and stops when either walk has its answer: the cost is
   the smaller of object's depth and ancestor's subtree, so hanging a new
   object below the end of a long chain, or a long chain below a root, is
   quick. */
bool scene_is_ancestor(const Host::State &s, Obj ancestor, Obj object) {
  const Object *up = s.get(object);
  std::vector<std::pair<const Object *, size_t>> down; /* an object and its next child to visit */
  if (const Object *a = s.get(ancestor)) down.emplace_back(a, 0);
  if (!up) return false;
  while (up && !down.empty()) {
    if (up->handle == ancestor) return true;
    up = s.get(up->parent);
    auto &[o, next] = down.back();
    if (o->handle == object) return true;
    if (next == o->children.size()) {
      down.pop_back();
    } else if (const Object *c = s.get(o->children[next++])) {
      down.emplace_back(c, 0);
    }
  }
  return false;
}

Obj scene_create(Host::State &s, const std::string &type, const std::string &name) {
  Object o;
  o.handle = s.next_handle++;
  o.type = type;
  o.name = unique_name(s, name.empty() ? type : name);
  o.custom = type == "Slider";
  int n = o.custom ? 12 : 24;
  o.channels = n;
  o.statics.assign(n, 0.0);
  if (!o.custom)
    for (int i = 6; i < 9; ++i) o.statics[i] = 1.0;
  o.ends.assign(n, kEndHold);
  Key k;
  k.values = o.statics;
  k.curves.assign(n, kCurveSpline);
  o.key_list.push_back(k);
  o.keys_listed = true; /* its keys let go with the others' (keys_let_go) */
  s.keys_unpacked.push_back(o.handle);
  o.pose_values.assign(o.statics.begin(), o.statics.end());
  o.pose_epoch = s.pose_epoch;
  Obj h = o.handle;
  s.named[o.name] = h;
  auto &stored = s.objects[h] = std::move(o);
  if (s.by_handle.size() <= static_cast<size_t>(h)) {
    s.by_handle.resize(static_cast<size_t>(h) + 1, nullptr);
    s.family.resize(s.by_handle.size());
    if (active_host_state == &s) quick_refresh();
  }
  s.family[static_cast<size_t>(h)] = {};
  s.by_handle[static_cast<size_t>(h)] = &stored;
  scene_link(s, stored, 0);
  return h;
}

/* The family rows of a parent's children (0: the roots) from its list, after the list was reordered. */
static void relink_children(Host::State &s, Obj parent) {
  Object *p = s.get(parent);
  if (!p) return scene_relink_roots(s);
  const std::vector<Obj> &list = p->children;
  s.family[static_cast<size_t>(parent)].first = list.empty() ? 0 : list.front();
  for (size_t i = 0; i < list.size(); ++i)
    s.family[static_cast<size_t>(list[i])].next = i + 1 < list.size() ? list[i + 1] : 0;
}

/* The object's children take its place among its siblings, in their order,
   and stay where they stand in the world: deleting one marker of a chained
   row leaves the rest of the row where it was. */
static void hand_children_up(Host::State &s, Object &o) {
  if (o.children.empty()) return;
  const Obj parent = o.parent;
  std::vector<Obj> &siblings = parent ? s.get(parent)->children : s.roots;
  const size_t at = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), o.handle) - siblings.begin());
  const std::vector<Obj> kids = o.children;
  size_t moved = 0;
  for (Obj c : kids)
    if (Object *co = s.get(c)) {
      scene_reparent_keeping_world(s, *co, parent);
      ++moved;
    }
  if (at + 1 < siblings.size() - moved) {
    std::rotate(siblings.begin() + static_cast<std::ptrdiff_t>(at + 1),
                siblings.end() - static_cast<std::ptrdiff_t>(moved), siblings.end());
    relink_children(s, parent);
  }
}

void scene_delete(Host::State &s, Obj h) {
  Object *o = s.get(h);
  if (!o) return;
  hand_children_up(s, *o);
  scene_unlink(s, *o);
  std::erase(s.selection, h);
  std::erase(s.instances, h);
  if (s.current == h) s.current = 0;
  if (s.shown == h) s.shown = 0;
  for (auto &g : s.groups) std::erase(g.members, h);
  drop_links(s, h);
  name_freed(s, o->name);
  s.by_handle[static_cast<size_t>(h)] = nullptr;
  s.objects.erase(h);
}

/* Depth first with a stack of its own: hierarchies may be deeper than the
   program's stack would allow a call per level. */
void scene_order(const Host::State &s, Obj h, std::vector<Obj> &out) {
  out.push_back(h);
  std::vector<std::pair<const Object *, size_t>> stack; /* an object and its next child */
  if (const Object *o = s.get(h)) stack.emplace_back(o, 0);
  while (!stack.empty()) {
    auto &[o, next] = stack.back();
    if (next == o->children.size()) {
      stack.pop_back();
      continue;
    }
    Obj c = o->children[next++];
    out.push_back(c);
    if (const Object *co = s.get(c)) stack.emplace_back(co, 0);
  }
}


/* ---- public API ---- */

Obj Host::create_object(const std::string &type, const std::string &name) {
  Obj h = scene_create(*s_, type, name);
  if (s_->evaluating) {
    const std::vector<double> motion = motion_at(*s_->get(h), s_->calc_frame);
    s_->get(h)->pose_values.assign(motion.begin(), motion.end());
  }
  return h;
}

Obj Host::find(const std::string &name) const {
  auto it = s_->named.find(name);
  return it == s_->named.end() ? 0 : it->second;
}

std::string Host::name(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->name : "";
}
std::string Host::type(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->type : "";
}
bool Host::exists(Obj object) const { return s_->get(object) != nullptr; }

std::vector<Obj> Host::objects() const {
  std::vector<Obj> out;
  for (Obj r : s_->roots) scene_order(*s_, r, out);
  return out;
}
std::vector<Obj> Host::roots() const { return s_->roots; }
std::vector<Obj> Host::children(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->children : std::vector<Obj>{};
}
Obj Host::parent(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->parent : 0;
}
void Host::delete_object(Obj object) {
  if (std::find(s_->instances.begin(), s_->instances.end(), object) != s_->instances.end())
    destroy_instance(object);
  else
    scene_delete(*s_, object);
}
bool Host::rename(Obj object, const std::string &name) {
  Object *o = s_->get(object);
  if (!o || name.empty()) return false;
  if (o->name == name) return true;
  if (s_->named.count(name)) return false;
  name_freed(*s_, o->name);
  o->name = name;
  s_->named[name] = object;
  return true;
}
Obj Host::current() const { return s_->current; }
void Host::set_current(Obj object) { s_->current = s_->get(object) ? object : 0; }
const std::vector<Obj> &Host::selection() const { return s_->selection; }
void Host::select(Obj object) {
  if (s_->get(object) && std::find(s_->selection.begin(), s_->selection.end(), object) == s_->selection.end())
    s_->selection.push_back(object);
}
void Host::deselect_all() { s_->selection.clear(); }
std::string Host::draw_mode(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->draw_mode : "";
}
void *Host::type_data(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->type_data : nullptr;
}
int32_t Host::channel_count(Obj object) const {
  const Object *o = s_->get(object);
  return o ? o->count() : 0;
}
std::string Host::channel_name(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? o->channel_name(channel) : "";
}
int32_t Host::find_channel(Obj object, const std::string &name) const {
  const Object *o = s_->get(object);
  if (!o) return -1;
  for (int32_t i = 0; i < o->count(); ++i)
    if (o->channel_name(i) == name) return i;
  return -1;
}

/* ---- instances ---- */

Obj Host::create_instance(const std::string &name) {
  State &s = *s_;
  std::string type = s.registered_name.empty() ? "Effect" : s.registered_name;
  Obj h = scene_create(s, type, name.empty() ? type : name);
  Object *o = s.get(h);
  o->instance = true;
  o->custom = true;
  s.instances.push_back(h);
  call_access(s, nullptr, h, KV_MSG_INSTANCE, KV_SUB_CREATE);
  return h;
}

int32_t Host::destroy_instance(Obj instance) {
  State &s = *s_;
  if (std::find(s.instances.begin(), s.instances.end(), instance) == s.instances.end()) return -1;
  int32_t r = call_access(s, nullptr, instance, KV_MSG_INSTANCE, KV_SUB_DESTROY);
  drop_links(s, instance);
  std::erase(s.instances, instance);
  scene_delete(s, instance);
  return r;
}

const std::vector<Obj> &Host::instances() const { return s_->instances; }

/* ---- host functions ---- */
namespace fx {

int32_t KV_CALL fxObjectSetParent(kv_obj child, kv_obj parent, int32_t) {
  Host::State &s = *active_state();
  Object *c = s.get(child);
  if (!c || (parent && !s.get(parent)) || (parent && scene_is_ancestor(s, child, parent))) return 0;
  scene_unlink(s, *c);
  scene_link(s, *c, parent);
  return 1;
}

int32_t KV_CALL fxObjectDeleteBegin(int32_t, int32_t) { return 1; }

int32_t KV_CALL fxObjectDelete(kv_obj object, int32_t) {
  Host::State &s = *active_state();
  if (!s.get(object)) return 0;
  if (std::find(s.instances.begin(), s.instances.end(), object) != s.instances.end()) {
    Host::active()->destroy_instance(object);
    return 1;
  }
  scene_delete(s, object);
  return 1;
}

int32_t KV_CALL fxObjectDeleteEnd(int32_t, int32_t) { return 1; }

static Obj find_in(const Host::State &s, Obj root, const std::string &name) {
  std::vector<Obj> order;
  scene_order(s, root, order);
  for (Obj h : order)
    if (s.get(h)->name == name) return h;
  return 0;
}

kv_obj KV_CALL fxObjectFind(kv_obj scope, const char *prefix, const char *name, int32_t) {
  Host::State &s = *active_state();
  std::string full = std::string(prefix ? prefix : "") + (name ? name : "");
  if (scope && s.get(scope))
    if (Obj h = find_in(s, scope, full)) return h;
  for (Obj r : s.roots)
    if (Obj h = find_in(s, r, full)) return h;
  return 0;
}

int32_t KV_CALL fxObjectGetName(kv_obj object, char *buffer, int32_t size, int32_t) {
  Host::State &s = *active_state();
  if (!buffer || size <= 0) return 0;
  const Object *o = s.get(object);
  std::snprintf(buffer, static_cast<size_t>(size), "%s", o ? o->name.c_str() : "");
  return o ? 1 : 0;
}

int32_t KV_CALL fxObjectIsType(kv_obj object, const char *type, int32_t) {
  const Object *o = active_state()->get(object);
  return o && type && o->type == type ? 1 : 0;
}

void *KV_CALL fxObjectGetTypeData(kv_obj object, int32_t) {
  const Object *o = active_state()->get(object);
  return o ? o->type_data : nullptr;
}

int32_t KV_CALL fxObjectSetTypeData(kv_obj object, void *data, int32_t) {
  Object *o = active_state()->get(object);
  if (!o) return 0;
  o->type_data = data;
  return 1;
}

kv_obj KV_CALL fxObjectFirst(int32_t) {
  Host::State &s = *active_state();
  return s.roots.empty() ? 0 : s.roots.front();
}

kv_obj KV_CALL fxObjectNext(kv_obj object, int32_t) {
  Host::State &s = *active_state();
  return s.get(object) ? s.family[static_cast<size_t>(object)].next : 0;
}

kv_obj KV_CALL fxObjectChild(kv_obj object, int32_t) {
  Host::State &s = *active_state();
  return s.get(object) ? s.family[static_cast<size_t>(object)].first : 0;
}

kv_obj KV_CALL fxObjectParent(kv_obj object, int32_t) {
  Host::State &s = *active_state();
  return s.get(object) ? s.family[static_cast<size_t>(object)].parent : 0;
}

kv_obj KV_CALL fxToolCreate(const char *tool, const char *name, int32_t, int32_t) {
  if (!tool || !*tool) return 0;
  return Host::active()->create_object(tool, name ? name : "");
}

kv_obj KV_CALL fxObjectCurrent(int32_t) { return active_state()->current; }

int32_t KV_CALL fxObjectSetCurrent(kv_obj object, int32_t) {
  Host::State &s = *active_state();
  if (object && !s.get(object)) return 0;
  s.current = object;
  return 1;
}

int32_t KV_CALL fxObjectSelect(kv_obj object, int32_t) {
  if (!active_state()->get(object)) return 0;
  Host::active()->select(object);
  return 1;
}

int32_t KV_CALL fxObjectDeselectAll(int32_t) {
  active_state()->selection.clear();
  return 1;
}

int32_t KV_CALL fxObjectDrawModeSet(kv_obj object, const char *mode, int32_t) {
  Object *o = active_state()->get(object);
  if (!o) return 0;
  o->draw_mode = mode ? mode : "";
  return 1;
}

}  // namespace fx

/* The scene walks, answered from the family rows without the full call.
   The row of a handle no object has is all 0 (scene_delete unlinks the
   object and its children first), so a walk reads one row and no object. */
static const Host::State::Family *family_row(kv_obj object) {
  static constexpr Host::State::Family kNone{};
  const QuickView &q = quick_view;
  return static_cast<uint32_t>(object) < q.row_count ? &q.rows[static_cast<size_t>(object)] : &kNone;
}
bool served::Quick<&fx::fxObjectNext>::answer(Host::State &, kv_obj object, int32_t, kv_obj &r) {
  r = family_row(object)->next;
  return true;
}
bool served::Quick<&fx::fxObjectChild>::answer(Host::State &, kv_obj object, int32_t, kv_obj &r) {
  r = family_row(object)->first;
  return true;
}
bool served::Quick<&fx::fxObjectParent>::answer(Host::State &, kv_obj object, int32_t, kv_obj &r) {
  r = family_row(object)->parent;
  return true;
}

}  // namespace kvh

/* The wrappers of the walks through the scene, here so they can be inlined into them. */
KV_SERVE_HERE(fxObjectNext)
KV_SERVE_HERE(fxObjectChild)
KV_SERVE_HERE(fxObjectParent)
KV_SERVE_HERE(fxObjectGetTypeData)
