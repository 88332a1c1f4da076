/* Host lifetime, loading the plug-in library and every call into it. */
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "file_dialog.h"
#include "host_state.h"
#include "library_kind.h"
#include "utf8_path.h"

namespace kvh {

kv_lookup_fn host_lookup_function(); /* lookup.cpp */

namespace {

Host *g_active = nullptr;

/* The active host's state is found again on the next host function call:
   a host made active here (the previous one, when the active one goes) is
   not touched until then. */
void make_active(Host *host) {
  g_active = host;
  active_host_state = nullptr;
  quick_view = {};
}

void *open_library(const std::string &path, std::string &error) {
#if defined(_WIN32)
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    DWORD code = GetLastError();
    error = "LoadLibraryA failed with code " + std::to_string(code);
    /* 193: not a DLL of this program's kind; the file says which it is. */
    if (std::string kind = library_kind_mismatch(path_from_utf8(path)); code == ERROR_BAD_EXE_FORMAT && !kind.empty())
      error = kind + " (" + error + ")";
  }
  return reinterpret_cast<void *>(h);
#else
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char *e = dlerror();
    error = e ? e : "dlopen failed";
    if (std::string kind = library_kind_mismatch(path); !kind.empty()) error = kind + " (" + error + ")";
  }
  return h;
#endif
}

void *library_symbol(void *library, const char *name) {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

void close_library(void *library) {
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

/* A name no other copy (of this or another process) uses. */
std::filesystem::path fresh_copy_path(const std::filesystem::path &original) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  unsigned long long stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string unique = std::to_string(rd()) + "_" + std::to_string(stamp % 1000000007ULL) + "_" +
                       std::to_string(counter++);
  std::filesystem::path name("kvhost_" + unique + "_");
  name += original.filename();
  return std::filesystem::temp_directory_path() / name;
}

/* The loaded module's file dialog is the host's scripted one, on every build. */
void answer_dialog([[maybe_unused]] Host::State &s) {
#if defined(_WIN32)
  s.report.dialog_imports_answered = answer_dialog_imports(s.library);
#endif
}

}  // namespace

Host::State *active_host_state = nullptr;
QuickView quick_view;

void quick_refresh() {
  Host::State *s = active_host_state;
  if (s && !s->call_log) quick_view = {s, s->by_handle.data(), s->by_handle.size(), s->family.data(), s->family.size()};
  else quick_view = {};
}

Host::State *find_active_state() {
  active_host_state = g_active ? &g_active->state() : nullptr;
  quick_refresh();
  return active_host_state;
}

Host::Host() : s_(std::make_unique<State>()), previous_(g_active) { make_active(this); }

Host::~Host() {
  try {
    unload();
  } catch (...) {
  }
  if (g_active == this) make_active(previous_);
}

Host *Host::active() { return g_active; }
Host::State &Host::state() { return *s_; }

void Host::set_entry_words(int32_t version, int32_t kind) {
  s_->version_word = version;
  s_->kind_word = kind;
}

void Host::omit_names(const std::vector<std::string> &names) {
  for (const auto &n : names) s_->omitted.insert(n);
}

EntryReport Host::load(const std::string &path, bool fresh_copy) {
  unload();
  State &s = *s_;
  s.report = EntryReport{};
  s.lookups.clear();
  std::string open_path = path;
  if (fresh_copy) {
    std::error_code ec;
    std::filesystem::path copy = fresh_copy_path(path_from_utf8(path));
    std::filesystem::copy_file(path_from_utf8(path), copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      s.report.load_error = "cannot copy " + path + ": " + ec.message();
      return s.report;
    }
    s.copy_path = utf8_of(copy);
    open_path = s.copy_path;
  }
  s.library = open_library(open_path, s.report.load_error);
  auto api = s.library ? reinterpret_cast<kv_api_fn>(library_symbol(s.library, "kalvernAPI")) : nullptr;
  auto entry = s.library ? reinterpret_cast<kv_entry_fn>(library_symbol(s.library, "kalvernEntry")) : nullptr;
  if (!s.library || !entry) {
    if (s.library && s.report.load_error.empty()) s.report.load_error = "no kalvernEntry";
    unload();
    return s.report;
  }
  s.report.library_loaded = true;
  answer_dialog(s);
  Host *was = g_active;
  make_active(this); /* the plug-in reaches this host while it enters */
  if (api) s.report.api_version = api();
  char name[256];
  std::memset(name, 0, sizeof name);
  s.depth++;
  s.report.result = entry(name, host_lookup_function(), s.version_word, s.kind_word);
  s.depth--;
  keys_sweep_depth(s, 0);
  keys_let_go(s);
  make_active(was ? was : this);
  s.report.name_bytes.assign(name, name + 256);
  name[255] = '\0';
  s.report.name_buffer = name;
  return s.report;
}

bool Host::loaded() const { return s_->library != nullptr; }
const EntryReport &Host::entry() const { return s_->report; }

void Host::unload() {
  State &s = *s_;
  if (s.library) {
    while (!s.instances.empty()) destroy_instance(s.instances.back());
    if (auto exit = reinterpret_cast<kv_exit_fn>(library_symbol(s.library, "kalvernExit"))) exit();
    close_library(s.library);
    s.library = nullptr;
  }
  s.access = nullptr;
  s.links.clear();
  s.links_dropped = 0;
  s.link_groups_stale = true;
  for (auto &[h, c] : s.controls) c.callback = nullptr;
  if (!s.copy_path.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_from_utf8(s.copy_path), ec);
    s.copy_path.clear();
  }
}

const std::vector<LookupRecord> &Host::lookups() const { return s_->lookups; }
kv_access_fn Host::access_callback() const { return s_->access; }
const std::string &Host::registered_name() const { return s_->registered_name; }
int32_t Host::registered_kind() const { return s_->registered_kind; }
const std::string &Host::description() const { return s_->description; }
const std::vector<AccessDecl> &Host::access_decls() const { return s_->access_decls; }

/* ---- calls into the plug-in ---- */

/* ---- data links ----

   A crowd makes a few links an instance, so every step over the links
   keeps to those of one instance or one object: creating, calling and
   destroying n instances costs n times one instance's links, not n times
   all of them. */

/* The places of each instance's links, of the links to each object and of
   the link at each address, made again once the dropped links are gone. */
static void index_links(Host::State &s) {
  if (!s.link_groups_stale) return;
  if (s.links_dropped) {
    std::erase_if(s.links, [](const Link &l) { return l.object == 0; });
    s.links_dropped = 0;
  }
  s.link_groups.clear();
  s.link_targets.clear();
  s.link_at.clear();
  for (size_t i = 0; i < s.links.size(); ++i) {
    const Link &l = s.links[i];
    s.link_groups[l.instance].push_back(static_cast<uint32_t>(i));
    s.link_targets[l.object].push_back(static_cast<uint32_t>(i));
    s.link_at[l.address] = static_cast<uint32_t>(i);
  }
  s.link_groups_stale = false;
}

/* A link dropped where it stands, so that no place moves; once as many are
   dropped as kept, the next look at the places compacts them. */
static void drop_link(Host::State &s, Link &l) {
  if (l.object == 0) return;
  l.object = 0;
  l.live = false;
  if (++s.links_dropped * 2 > s.links.size()) s.link_groups_stale = true;
}

void add_link(Host::State &s, Obj object, int32_t channel, double *address) {
  index_links(s);
  if (auto it = s.link_at.find(address); it != s.link_at.end()) drop_link(s, s.links[it->second]);
  const auto i = static_cast<uint32_t>(s.links.size());
  s.links.push_back({object, channel, address, 0, false, s.calling, 0});
  if (s.link_groups_stale) return; /* placed with the others when they are compacted */
  s.link_groups[s.calling].push_back(i);
  s.link_targets[object].push_back(i);
  s.link_at[address] = i;
}

/* The links a call for the instance may read hold their channels' values
   at the current frame again, whatever the plug-in wrote there meanwhile:
   that instance's and those made outside any instance's call (for a call
   that names no instance, all).  So a crowd's call costs its own links, not
   every link in the scene.  A value is worked out afresh only when the
   frame or a motion changed since it was. */
void refresh_links(Host::State &s, Obj instance) {
  if (s.links_dirty || s.frame != s.links_frame) {
    ++s.links_stamp;
    s.links_dirty = false;
    s.links_frame = s.frame;
  }
  auto write = [&s](Link &l) {
    if (l.stamp != s.links_stamp) {
      const Object *o = l.object ? s.get(l.object) : nullptr;
      l.live = o && l.channel >= 0 && l.channel < o->count();
      if (l.live) l.value = channel_at(*o, l.channel, s.frame);
      l.stamp = s.links_stamp;
    }
    if (l.live) *l.address = l.value;
  };
  if (!instance) {
    for (Link &l : s.links) write(l);
    return;
  }
  index_links(s);
  for (Obj group : {Obj{0}, instance}) {
    auto it = s.link_groups.find(group);
    if (it == s.link_groups.end()) continue;
    for (uint32_t i : it->second) write(s.links[i]);
  }
}

void drop_links(Host::State &s, Obj object) {
  index_links(s);
  for (auto *places : {&s.link_targets, &s.link_groups}) {
    auto it = places->find(object);
    if (it == places->end()) continue;
    for (uint32_t i : it->second)
      if (Link &l = s.links[i]; l.object == object || l.instance == object) drop_link(s, l);
    places->erase(it);
  }
}

int32_t call_access(Host::State &s, void *data, Obj instance, int32_t type, uint64_t subcode) {
  if (!s.access) return -1;
  refresh_links(s, instance);
  int depth = ++s.depth;
  Obj was = s.calling;
  s.calling = instance;
  int32_t r = s.access(data, instance, type, subcode);
  s.calling = was;
  s.depth--;
  keys_sweep_depth(s, depth);
  if (s.depth == 0) keys_let_go(s);
  return r;
}

int32_t call_control(Host::State &s, const Control &c, Obj instance, uint64_t event) {
  if (!c.callback) return -1;
  kv_control_fn cb = c.callback;
  int32_t handle = c.handle;
  void *arg = reinterpret_cast<void *>(static_cast<intptr_t>(c.arg));
  refresh_links(s, instance);
  int depth = ++s.depth;
  Obj was = s.calling;
  s.calling = instance;
  int32_t r = cb(handle, instance, arg, event);
  s.calling = was;
  s.depth--;
  keys_sweep_depth(s, depth);
  if (s.depth == 0) keys_let_go(s);
  return r;
}

int32_t Host::send(int32_t type, uint64_t subcode, Obj instance, void *data) {
  return call_access(*s_, data, instance, type, subcode);
}

int32_t Host::data_link_count() const { return static_cast<int32_t>(s_->links.size() - s_->links_dropped); }

/* ---- module registration ---- */
namespace fx {

int32_t KV_CALL fxModuleDescription(const char *description, int32_t) {
  Host::State *s = active_state();
  s->description = description ? description : "";
  return 1;
}

int32_t KV_CALL fxModuleAccess(int32_t type, uint64_t subcodes, int64_t) {
  active_state()->access_decls.push_back({type, subcodes});
  return 1;
}

int32_t KV_CALL fxModuleRegister(int32_t kind, const char *name, kv_access_fn access, int32_t) {
  Host::State *s = active_state();
  s->registered_kind = kind;
  s->registered_name = name ? name : "";
  s->access = access;
  return 1;
}

}  // namespace fx
}  // namespace kvh
