/* Data blocks: keyed entries written and read by an instance during its
   save and load messages. */
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host_state.h"

namespace kvh {

/* The message data of a save or load message. */
struct FormatSession {
  // Decides which calls answer: fxFormatNew only while it is true, fxFormatGet only while it is
  // false.
  bool saving = false;
  // A deque, because live_blocks keeps pointers to its blocks: adding one at the end leaves the
  // others where they are, while a vector could move them all.
  std::deque<DataBlock> blocks;
  // At most one handle a block, so asking twice for a block gives the same handle; run_session
  // retires them from this list.
  std::vector<std::pair<size_t, int32_t>> handles; /* block index, handle */
};

namespace {
std::vector<FormatSession *> g_sessions; /* live during their message */

/* A live block's entries by key (the first of each), made on the first
   look-up and again whenever entries were added since: a block holding a
   list of a million objects is looked up once per object. */
struct KeyIndex {
  // The keys are views of the entries' own strings, so they hold only while those entries stay in
  // place.
  std::unordered_map<std::string_view, size_t> first;
  // How many entries the index was made from; entry_of makes it again when the block's count
  // differs.
  size_t entries = 0;
};
std::unordered_map<const DataBlock *, KeyIndex> g_key_index;

// The context is only compared with the live sessions before it is used, so one kept after its
// message gives null and is not read.
FormatSession *session_of(void *context) {
  auto *f = static_cast<FormatSession *>(context);
  return std::find(g_sessions.begin(), g_sessions.end(), f) != g_sessions.end() ? f : nullptr;
}

int32_t handle_for(Host::State &s, FormatSession &f, size_t index) {
  for (auto &[i, h] : f.handles)
    if (i == index) return h;
  // Numbers go up and are not given back when the message ends, so a handle kept from an earlier
  // message finds nothing in live_blocks.
  int32_t h = s.next_block++;
  f.handles.emplace_back(index, h);
  s.live_blocks[h] = &f.blocks[index];
  return h;
}

// The session must be listed before the call, since the plug-in calls back with its address while
// call_access runs. Afterwards its handles are dropped, before the caller's FormatSession goes out
// of scope and its blocks with it.
int32_t run_session(Host::State &s, FormatSession &f, Obj instance, uint64_t subcode) {
  g_sessions.push_back(&f);
  int32_t r = call_access(s, &f, instance, KV_MSG_INSTANCE, subcode);
  std::erase(g_sessions, &f);
  for (auto &[i, h] : f.handles) {
    s.live_blocks.erase(h);
    // The index is keyed by address: a later block at the same address with as many entries would
    // otherwise be answered from this one's.
    g_key_index.erase(&f.blocks[i]);
  }
  return r;
}

DataBlock *block_of(int32_t handle) {
  Host::State &s = *active_state();
  auto it = s.live_blocks.find(handle);
  return it == s.live_blocks.end() ? nullptr : it->second;
}

// A key already present is not replaced: after saving "a" as 1 and then as 2, both entries stay
// and look-ups find the 1. The reference returned holds only until the next append.
ArgEntry &append(DataBlock &b, const char *key, ArgEntry::Kind kind, uint32_t flags) {
  ArgEntry e;
  e.key = key ? key : "";
  e.kind = kind;
  e.flags = flags;
  b.entries.push_back(e);
  return b.entries.back();
}

/* One entry appended to a live block: 1, or 0 when the handle names no block. */
template <typename T>
int32_t save(int32_t block, const char *key, ArgEntry::Kind kind, uint32_t flags, T ArgEntry::*field, T value) {
  DataBlock *b = block_of(block);
  if (!b) return 0;
  // The kind must name the same member that field points to, since the loaders choose what to read
  // by kind alone.
  append(*b, key, kind, flags).*field = std::move(value);
  return 1;
}

const ArgEntry *entry_of(int32_t block, const char *key) {
  DataBlock *b = block_of(block);
  if (!b || !key) return nullptr;
  KeyIndex &index = g_key_index[b];
  // Comparing counts is enough because saving only appends. With 3 entries indexed and a fourth
  // saved, 3 differs from 4 and the next look-up indexes all four.
  if (index.entries != b->entries.size()) {
    index.first.clear();
    // emplace leaves a key that is already there alone, which is what makes the first entry win.
    for (size_t i = 0; i < b->entries.size(); ++i) index.first.emplace(b->entries[i].key, i);
    index.entries = b->entries.size();
  }
  auto it = index.first.find(key);
  return it == index.first.end() ? nullptr : &b->entries[it->second];
}

bool numeric(const ArgEntry &e) {
  return e.kind == ArgEntry::Int || e.kind == ArgEntry::Double || e.kind == ArgEntry::Float;
}
// Takes whatever is neither Int nor Float for a Double, so callers check numeric first.
double number(const ArgEntry &e) {
  return e.kind == ArgEntry::Int ? e.int_value : e.kind == ArgEntry::Float ? e.float_value : e.double_value;
}
}  // namespace

const ArgEntry *DataBlock::find(const std::string &key) const {
  for (const ArgEntry &e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

std::vector<SavedInstance> Host::save_all() {
  std::vector<SavedInstance> out;
  // A copy, so the loop holds even if a save message changes the scene's instances.
  std::vector<Obj> order = s_->instances;
  for (Obj inst : order) {
    FormatSession f;
    f.saving = true;
    SavedInstance si;
    si.instance = inst;
    si.result = run_session(*s_, f, inst, KV_SUB_SAVE);
    si.blocks.assign(f.blocks.begin(), f.blocks.end());
    out.push_back(std::move(si));
  }
  return out;
}

int32_t Host::load_instance(Obj instance, const std::vector<DataBlock> &blocks) {
  FormatSession f;
  f.blocks.assign(blocks.begin(), blocks.end());
  return run_session(*s_, f, instance, KV_SUB_LOAD);
}

int32_t Host::load_instance(Obj instance, std::vector<DataBlock> &&blocks) {
  FormatSession f;
  // Moves the entries over instead of copying them; the caller's vector is left empty.
  f.blocks.assign(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
  blocks.clear();
  return run_session(*s_, f, instance, KV_SUB_LOAD);
}

// An instance takes the save with its own handle, the last one if several have it, or else the one
// at its place. With saves for 5 and 6 and instances 9 and 6, 9 gets the save of 5 and 6 its own.
std::vector<int32_t> Host::load_all(const std::vector<SavedInstance> &saved) {
  std::vector<int32_t> out;
  std::vector<Obj> order = s_->instances;
  for (size_t i = 0; i < order.size(); ++i) {
    const SavedInstance *match = nullptr;
    for (const auto &si : saved)
      if (si.instance == order[i]) match = &si;
    if (!match && i < saved.size()) match = &saved[i];
    // With no match the load message is still sent, with no blocks, so fxFormatGet answers 0.
    out.push_back(load_instance(order[i], match ? match->blocks : std::vector<DataBlock>{}));
  }
  return out;
}

namespace fx {

int32_t KV_CALL fxFormatNew(void *context, const char *name, int32_t) {
  FormatSession *f = session_of(context);
  if (!f || !f->saving) return 0;
  DataBlock b;
  b.name = name ? name : "";
  f->blocks.push_back(b);
  return handle_for(*active_state(), *f, f->blocks.size() - 1);
}

int32_t KV_CALL fxFormatGet(void *context, const char *name) {
  FormatSession *f = session_of(context);
  if (!f || f->saving || !name) return 0;
  for (size_t i = 0; i < f->blocks.size(); ++i)
    if (f->blocks[i].name == name) return handle_for(*active_state(), *f, i);
  return 0;
}

int32_t KV_CALL fxArgLoadInt(int32_t block, const char *key, int32_t *value) {
  const ArgEntry *e = entry_of(block, key);
  if (!e || !value || e->kind != ArgEntry::Int) return 0;
  *value = e->int_value;
  return 1;
}

int32_t KV_CALL fxArgLoadDouble(int32_t block, const char *key, double *value) {
  const ArgEntry *e = entry_of(block, key);
  if (!e || !value || !numeric(*e)) return 0;
  *value = number(*e);
  return 1;
}

int32_t KV_CALL fxArgLoadFloat(int32_t block, const char *key, float *value) {
  const ArgEntry *e = entry_of(block, key);
  if (!e || !value || !numeric(*e)) return 0;
  *value = e->kind == ArgEntry::Float ? e->float_value : static_cast<float>(number(*e));
  return 1;
}

int32_t KV_CALL fxArgLoadString(int32_t block, const char *key, char *buffer, int32_t size) {
  const ArgEntry *e = entry_of(block, key);
  if (!e || !buffer || size <= 0 || e->kind != ArgEntry::String) return 0;
  // Text that does not fit is cut and still counts as loaded: "walks" into a size of 4 gives "wal"
  // and the closing zero.
  std::snprintf(buffer, static_cast<size_t>(size), "%s", e->text.c_str());
  return 1;
}

int32_t KV_CALL fxArgLoadObj(int32_t block, const char *key, kv_obj *value) {
  const ArgEntry *e = entry_of(block, key);
  if (!e || !value || e->kind != ArgEntry::Object) return 0;
  *value = active_state()->get(e->object) ? e->object : 0;
  return 1;
}

int32_t KV_CALL fxArgSaveInt(int32_t block, const char *key, int32_t value, uint32_t flags) {
  return save(block, key, ArgEntry::Int, flags, &ArgEntry::int_value, value);
}

int32_t KV_CALL fxArgSaveDouble(int32_t block, const char *key, double value, uint32_t flags) {
  return save(block, key, ArgEntry::Double, flags, &ArgEntry::double_value, value);
}

int32_t KV_CALL fxArgSaveFloat(int32_t block, const char *key, float value, uint32_t flags) {
  return save(block, key, ArgEntry::Float, flags, &ArgEntry::float_value, value);
}

int32_t KV_CALL fxArgSaveString(int32_t block, const char *key, const char *text, uint32_t flags) {
  return save(block, key, ArgEntry::String, flags, &ArgEntry::text, std::string(text ? text : ""));
}

int32_t KV_CALL fxArgSaveObj(int32_t block, const char *key, kv_obj value, uint32_t flags) {
  return save(block, key, ArgEntry::Object, flags, &ArgEntry::object, value);
}

}  // namespace fx
}  // namespace kvh
