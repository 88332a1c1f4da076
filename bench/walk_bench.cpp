// One evaluation of a complete walking rig at frames 100, 1,000 and 10,000,
// with one walk and with twelve, its Speed keyed as animators key it (eased
// between slow and brisk), against a replay of the very host calls that
// evaluation makes and against two floors: the plug-in on arrays (its own
// evaluation with each of its host calls answered from an array,
// bench/array_host.h) and the bare calls (as many direct calls that read an
// array).  Then the cost of a keyed Speed read at the frames the stride clock
// walks through, a whole 14,400-frame playthrough, and the scale: a crowd of
// characters in one host (with its peak memory), one character among many
// unrelated objects, and long rows of markers chained each below the one
// before.  bench/ratios.py turns one run's figures into the ratios the goals
// name; bench/callgrind.sh counts the instructions of the steady evaluations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "array_host.h"
#include "crowd_script.h"
#include "data/effect_data.h"
#include "host_state.h"
#include "kvhost.h"
#include "script.h"
#include "session.h"

extern char **environ;

namespace {

constexpr int kParts = 17;
constexpr int kEntries = 41;
/* A ten-minute shot at 24 frames a second. */
constexpr int kShotFrames = 14400;

/* What the counted functions did, told on the error output at exit for
   bench/callgrind.sh: evaluations, the instances they evaluated, Speed reads. */
struct Counted {
  long long evaluations = 0, instances = 0, reads = 0;
  ~Counted() {
    if (evaluations || reads)
      std::fprintf(stderr, "counted: %lld evaluations, %lld instances, %lld reads\n", evaluations, instances, reads);
  }
} g_counted;

/* Every evaluation the figures count runs through here, after a first
   evaluation that did what is done once (the keys' indexing, the plug-in's
   setup): bench/callgrind.sh counts the instructions inside it only. */
__attribute__((noinline)) int32_t steady_evaluate(kvh::Host &host, double frame) {
  g_counted.evaluations++;
  g_counted.instances += static_cast<long long>(host.state().instances.size());
  return host.evaluate(frame);
}

const char *plugin_path() {
  const char *env = std::getenv("AMBLER_PLUGIN");
  return env ? env : AMBLER_BENCH_PLUGIN;
}

// A host with the plug-in and `characters` instances, each a complete rig
// over a straight row of `markers` markers (siblings, or each below the one
// before) with `walks` imported walks, each a cycle of keyed proxies; and
// `unrelated` objects no instance refers to.  `filter` stands between the
// plug-in and the host functions it looks up.
struct Scene {
  kvh::Host host;
  kvh::Obj inst = 0;

  kvh::Obj make(const std::string &name, kvh::Obj parent = 0) {
    kvh::Obj o = host.create_object("Null", name);
    if (parent) host.set_parent(o, parent);
    return o;
  }
  kvh::Obj cycle_proxy(const std::string &name, int part) {
    kvh::Obj o = make(name);
    for (int k = 0; k <= 4; ++k)
      for (int c = 0; c < 6; ++c) host.set_key(o, k * 6.0, c, 0.01 * (part + c) * (k % 2));
    return o;
  }

  explicit Scene(int walks, int characters = 1, int unrelated = 0, int markers = kEntries - 1,
                 bool chained = false, kvh::Host::LookupFilter filter = {}) {
    host.set_lookup_filter(std::move(filter));
    kvh::EntryReport report = host.load(plugin_path());
    if (report.result != 0) {
      std::fprintf(stderr, "cannot load %s: %s\n", plugin_path(), report.load_error.c_str());
      std::exit(1);
    }
    for (int u = 0; u < unrelated; ++u) make("Prop");
    for (int c = 0; c < characters; ++c) character(walks, markers, chained, c * 2.0);
    inst = host.instances().front();
  }

  /* Speed eased from slow to brisk and back every five seconds, the length
     of a long shot: spline keys, level at each key. */
  void key_speed(kvh::Obj inst) {
    for (int f = 0, k = 0; f <= kShotFrames; f += 120, ++k) host.set_key(inst, f, 0, k % 2 ? 0.6 : 0.3);
  }

  void character(int walks, int markers, bool chained, double side) {
    kvh::Obj inst = host.create_instance();
    EffectData *r = static_cast<EffectData *>(host.type_data(inst));
    kvh::Obj footsteps = make("Footsteps");
    host.set_static(footsteps, 0, side);
    kvh::Obj previous = footsteps;
    for (int i = 1; i <= markers; ++i) {
      kvh::Obj m = make("FootStep", chained ? previous : footsteps);
      double x = i % 2 ? -0.2 : 0.0, before = (i - 1) % 2 ? -0.2 : 0.0;
      host.set_static(m, 0, chained && i > 1 ? x - before : x);
      host.set_static(m, 2, chained && i > 1 ? 0.35 : i * 0.35);
      previous = m;
    }
    r->Footsteps = footsteps;
    r->Master = make("Master");
    kvh::Obj *parts[kParts] = {&r->COG,  &r->FootL, &r->FootR, &r->BallL, &r->BallR, &r->ToeL,
                               &r->ToeR, &r->Hip,   &r->Chest, &r->UpperArmLeft, &r->LowerArmLeft,
                               &r->HandLeft, &r->UpperArmRight, &r->LowerArmRight, &r->HandRight,
                               &r->IKToeLeft, &r->IKToeRight};
    for (int p = 0; p < kParts; ++p) {
      *parts[p] = make("Part" + std::to_string(p), p == 1 || p == 2 ? r->Master : 0);
      (&r->COGProxy)[p] = cycle_proxy("Proxy" + std::to_string(p), p);
    }
    host.set_static(r->COG, 1, 1.0);
    key_speed(inst);
    r->WalksSlider = host.create_object("Slider", "Walks");
    for (int c = 0; c < 12; ++c) host.set_static(r->WalksSlider, c, 1.0 / walks);

    // Further walks come in through the scene data, as a saved scene brings them.
    kvh::DataBlock block;
    block.name = "Gaitline";
    int32_t slots = walks > 1 ? 2 + 17 * (walks - 1) : 1;
    kvh::ArgEntry count;
    count.key = "Walks";
    count.int_value = slots;
    block.entries.push_back(count);
    for (int32_t j = 2; j < slots; ++j) {
      kvh::ArgEntry e;
      e.key = "AddWalksGlobal" + std::to_string(j);
      e.kind = kvh::ArgEntry::Object;
      e.object = cycle_proxy("WalkProxy" + std::to_string(j), j % kParts);
      block.entries.push_back(e);
    }
    host.load_instance(inst, {block});
  }
};

void BM_Evaluate(benchmark::State &state) {
  Scene scene(static_cast<int>(state.range(1)));
  double frame = static_cast<double>(state.range(0));
  scene.host.evaluate(frame);
  for (auto _ : state) benchmark::DoNotOptimize(steady_evaluate(scene.host, frame));
  state.counters["host_calls"] = 0;
  scene.host.set_call_log(true);
  scene.host.evaluate(frame);
  state.counters["host_calls"] = static_cast<double>(scene.host.calls().size());
}

// One recorded host call, parsed once so the replay does nothing but call.
struct Call {
  enum Kind { FrameGet, FrameCalcGet, ChannelsGet, ChannelsSet, ChannelsBlend, Cycle, Fader,
              Move, AlignTo, Next, Child, Parent, First, TypeData } kind;
  kvh::Obj a = 0, b = 0;
  int32_t selector = 0, mode = 0;
  uint32_t flags = 0;
  double t = 0, w = 0;
  double values[3] = {0, 0, 0};
};

std::vector<std::string> fields_of(const std::string &args) {
  std::vector<std::string> out;
  std::string head = args.substr(0, args.find('['));
  std::stringstream in(head);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

void values_of(const std::string &args, double *values) {
  size_t open = args.find('[');
  if (open == std::string::npos) return;
  std::stringstream in(args.substr(open + 1));
  for (int i = 0; i < 3 && in >> values[i]; ++i) {
  }
}

std::vector<Call> parse(const std::vector<kvh::CallRecord> &records) {
  std::vector<Call> out;
  for (const auto &rec : records) {
    auto f = fields_of(rec.args);
    auto i = [&](size_t k) { return static_cast<int32_t>(std::stol(f.at(k))); };
    auto d = [&](size_t k) { return std::stod(f.at(k)); };
    Call c{};
    const std::string &n = rec.name;
    if (n == "fxFrameGet") c.kind = Call::FrameGet;
    else if (n == "fxFrameCalcGet") c.kind = Call::FrameCalcGet;
    else if (n == "fxChannelsGet") { c.kind = Call::ChannelsGet; c.a = i(0); c.selector = i(1); c.t = d(2); c.flags = static_cast<uint32_t>(std::stoul(f.at(4))); }
    else if (n == "fxChannelsSet") { c.kind = Call::ChannelsSet; c.a = i(0); c.selector = i(1); c.flags = static_cast<uint32_t>(std::stoul(f.at(3))); values_of(rec.args, c.values); }
    else if (n == "fxChannelsBlend") { c.kind = Call::ChannelsBlend; c.a = i(0); c.selector = i(1); c.mode = i(3); values_of(rec.args, c.values); }
    else if (n == "CycleParam") { c.kind = Call::Cycle; c.a = i(0); c.selector = i(1); c.w = d(2); }
    else if (n == "KeyFader") { c.kind = Call::Fader; c.a = i(0); c.t = d(1); c.selector = i(3); c.w = d(4); }
    else if (n == "MoveTo") { c.kind = Call::Move; c.a = i(0); c.b = i(1); c.mode = i(2); }
    else if (n == "Align") { c.kind = Call::AlignTo; c.a = i(0); c.b = i(1); c.mode = i(2); }
    else if (n == "fxObjectNext") { c.kind = Call::Next; c.a = i(0); }
    else if (n == "fxObjectChild") { c.kind = Call::Child; c.a = i(0); }
    else if (n == "fxObjectParent") { c.kind = Call::Parent; c.a = i(0); }
    else if (n == "fxObjectFirst") c.kind = Call::First;
    else if (n == "fxObjectGetTypeData") { c.kind = Call::TypeData; c.a = i(0); }
    else { std::fprintf(stderr, "replay: no rule for %s\n", n.c_str()); std::exit(1); }
    out.push_back(c);
  }
  return out;
}

// The host functions exactly as the plug-in reaches them.
template <class F>
F served(kvh::Host &host, const char *name) {
  for (const auto &[n, group] : kvh::Host::served_names())
    if (n == name) return reinterpret_cast<F>(host.lookup(name, group));
  return nullptr;
}

void BM_ReplayHostCalls(benchmark::State &state) {
  Scene scene(static_cast<int>(state.range(1)));
  kvh::Host &host = scene.host;
  double frame = static_cast<double>(state.range(0));
  host.set_call_log(true);
  host.evaluate(frame);
  std::vector<Call> calls = parse(host.calls());
  host.set_call_log(false);
  host.clear_calls();

  auto frame_get = served<kvfn_fxFrameGet>(host, "fxFrameGet");
  auto calc_get = served<kvfn_fxFrameCalcGet>(host, "fxFrameCalcGet");
  auto get = served<kvfn_fxChannelsGet>(host, "fxChannelsGet");
  auto set = served<kvfn_fxChannelsSet>(host, "fxChannelsSet");
  auto blend = served<kvfn_fxChannelsBlend>(host, "fxChannelsBlend");
  auto cycle = served<kvfn_CycleParam>(host, "CycleParam");
  auto fader = served<kvfn_KeyFader>(host, "KeyFader");
  auto move = served<kvfn_MoveTo>(host, "MoveTo");
  auto align = served<kvfn_Align>(host, "Align");
  auto next = served<kvfn_fxObjectNext>(host, "fxObjectNext");
  auto child = served<kvfn_fxObjectChild>(host, "fxObjectChild");
  auto parent = served<kvfn_fxObjectParent>(host, "fxObjectParent");
  auto first = served<kvfn_fxObjectFirst>(host, "fxObjectFirst");
  auto type_data = served<kvfn_fxObjectGetTypeData>(host, "fxObjectGetTypeData");

  kvh::Host::State &s = host.state();
  double out[3];
  for (auto _ : state) {
    // What Host::evaluate does around the plug-in: the frame and every pose afresh.
    s.frame = frame;
    kvh::set_calc_frame(s, true, frame);
    kvh::evaluate_poses(s, frame);
    for (const Call &c : calls) {
      switch (c.kind) {
        case Call::FrameGet: benchmark::DoNotOptimize(frame_get()); break;
        case Call::FrameCalcGet: benchmark::DoNotOptimize(calc_get()); break;
        case Call::ChannelsGet: get(c.a, c.selector, c.t, out, c.flags); break;
        case Call::ChannelsSet: set(c.a, c.selector, c.values, c.flags); break;
        case Call::ChannelsBlend: blend(c.a, c.selector, c.values, c.mode, 0); break;
        case Call::Cycle: cycle(c.a, c.selector, c.w); break;
        case Call::Fader: fader(c.a, c.t, c.t, c.selector, c.w); break;
        case Call::Move: move(c.a, c.b, c.mode); break;
        case Call::AlignTo: align(c.a, c.b, c.mode); break;
        case Call::Next: benchmark::DoNotOptimize(next(c.a, 0)); break;
        case Call::Child: benchmark::DoNotOptimize(child(c.a, 0)); break;
        case Call::Parent: benchmark::DoNotOptimize(parent(c.a, 0)); break;
        case Call::First: benchmark::DoNotOptimize(first(0)); break;
        case Call::TypeData: benchmark::DoNotOptimize(type_data(c.a, 0)); break;
      }
    }
    benchmark::DoNotOptimize(out);
    kvh::set_calc_frame(s, false, frame);
  }
  state.counters["host_calls"] = static_cast<double>(calls.size());
}

// The bare calls: as many calls as the evaluation makes into the host, each a
// direct call through a pointer, as the plug-in makes them, that reads an array.
double g_table[64 * 24];
__attribute__((noinline)) int32_t read_table(int32_t object, int32_t selector, double *values) {
  const double *row = g_table + (object & 63) * 24 + (selector & 15);
  for (int i = 0; i < 3; ++i) values[i] = row[i];
  return 1;
}

void BM_BareCalls(benchmark::State &state) {
  int64_t calls = 0;
  {
    Scene scene(static_cast<int>(state.range(1)));
    scene.host.set_call_log(true);
    scene.host.evaluate(static_cast<double>(state.range(0)));
    calls = static_cast<int64_t>(scene.host.calls().size());
  }
  int32_t (*volatile call)(int32_t, int32_t, double *) = read_table;
  double out[3];
  for (auto _ : state) {
    auto fn = call;
    for (int64_t i = 0; i < calls; ++i) fn(static_cast<int32_t>(i), static_cast<int32_t>(i), out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["host_calls"] = static_cast<double>(calls);
}

// One evaluation as the host makes it, without the host: the frame fields
// set as for an evaluation, then the access function of every instance.
// Apart, so that bench/callgrind.sh can count its instructions.
__attribute__((noinline)) int32_t evaluate_on_arrays(kvh::Host::State &s, kv_access_fn access,
                                                     const std::vector<kvh::Obj> &instances, double frame) {
  s.frame = frame;
  kvh::set_calc_frame(s, true, frame);
  int32_t answer = 0;
  for (kvh::Obj inst : instances) {
    int32_t r = access(nullptr, inst, KV_MSG_EVALUATE, KV_SUB_EVALUATE);
    if (r != 0 && answer == 0) answer = r;
  }
  kvh::set_calc_frame(s, false, frame);
  g_counted.evaluations++;
  g_counted.instances += static_cast<long long>(instances.size());
  return answer;
}

// The plug-in on arrays, the floor the goals are measured against: the
// plug-in's own evaluation with every host call it makes answered from an
// array, as recorded from the host one evaluation before.  The access function is called as the host calls it
// for an evaluation, and nothing of the host runs.
void BM_PluginOnArrays(benchmark::State &state) {
  array_host::pass();
  Scene scene(static_cast<int>(state.range(1)), 1, 0, kEntries - 1, false, array_host::filter);
  kvh::Host &host = scene.host;
  double frame = static_cast<double>(state.range(0));
  host.evaluate(frame); /* whatever the plug-in does only once is done */
  size_t unexpected = host.unexpected_calls().size();
  array_host::record();
  host.set_call_log(true);
  int32_t answer = host.evaluate(frame);
  host.set_call_log(false);
  array_host::pass();
  /* every call the host served went through the array, and none to a stub */
  if (array_host::recorded() != host.calls().size() || host.unexpected_calls().size() != unexpected) {
    std::fprintf(stderr, "array host: %zu calls recorded, the host served %zu and %zu unexpected\n",
                 array_host::recorded(), host.calls().size(), host.unexpected_calls().size() - unexpected);
    std::exit(1);
  }
  host.clear_calls();

  kvh::Host::State &s = host.state();
  kv_access_fn access = host.access_callback();
  const std::vector<kvh::Obj> instances = host.instances();
  array_host::serve();
  for (auto _ : state) {
    int32_t r = evaluate_on_arrays(s, access, instances, frame);
    if (r != answer) {
      std::fprintf(stderr, "array host: the evaluation answered %d, recorded %d\n", r, answer);
      std::exit(1);
    }
    array_host::rewind();
  }
  array_host::pass();
  state.counters["host_calls"] = static_cast<double>(array_host::recorded());
}

// A keyed Speed read at each frame from 2 up to the frame, in a row, as the
// stride clock reads them during an evaluation of that frame: through the
// host function the plug-in was handed, at frames other than the one being
// evaluated.  Apart, so that bench/callgrind.sh can count its instructions.
__attribute__((noinline)) double speed_reads(kvfn_fxChannelsGet get, kvh::Obj inst, int64_t frame) {
  g_counted.reads += frame - 1;
  double sum = 0, value = 0;
  for (int64_t t = 2; t <= frame; ++t) {
    get(inst, 0, static_cast<double>(t), &value, 0);
    sum += value;
  }
  return sum;
}

void BM_KeyedSpeedReads(benchmark::State &state) {
  Scene scene(1);
  kvh::Host &host = scene.host;
  const int64_t frame = state.range(0);
  auto get = served<kvfn_fxChannelsGet>(host, "fxChannelsGet");
  /* as during the evaluation of the frame */
  kvh::Host::State &s = host.state();
  host.evaluate(static_cast<double>(frame));
  kvh::set_calc_frame(s, true, static_cast<double>(frame));
  speed_reads(get, scene.inst, frame);
  for (auto _ : state) benchmark::DoNotOptimize(speed_reads(get, scene.inst, frame));
  kvh::set_calc_frame(s, false, static_cast<double>(frame));
  state.counters["reads"] = static_cast<double>(frame - 1);
  state.SetItemsProcessed(state.iterations() * (frame - 1));
}

// One character played through a whole ten-minute shot, every frame in order.
void BM_Playthrough(benchmark::State &state) {
  Scene scene(1);
  scene.host.evaluate(0);
  for (auto _ : state)
    for (int f = 0; f <= kShotFrames; ++f) benchmark::DoNotOptimize(steady_evaluate(scene.host, f));
  state.counters["evaluations"] = kShotFrames + 1;
}

// N characters walking side by side in one host, the scene of
// `kalvern demo --crowd N` (without its recording of every frame).
struct Crowd {
  std::ostringstream quiet;
  kalvern::SessionOptions options;
  std::unique_ptr<kalvern::Session> session;

  explicit Crowd(int characters) {
    // A folder of this run's own: two runs at once must not share the walks.
    options.base = std::filesystem::temp_directory_path() /
                   ("ambler_bench_crowd_" + std::to_string(std::random_device{}()) + "_" + std::to_string(characters));
    std::filesystem::create_directories(options.base);
    options.plugin = plugin_path();
    options.out = &quiet;
    options.pictures = false;
    session = std::make_unique<kalvern::Session>(options);
    session->load_plugin(options.plugin);
    kalvern::run_script(*session, kalvern::crowd_script_text(characters, false), "crowd.kvs", {{"frames", "240"}});
  }
  ~Crowd() {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(options.base, ec);
  }
  kvh::Host &host() { return session->host(); }
};

// One frame of the crowd, and per character.
void BM_Crowd(benchmark::State &state) {
  int characters = static_cast<int>(state.range(0));
  Crowd crowd(characters);
  crowd.host().evaluate(100);
  for (auto _ : state) benchmark::DoNotOptimize(steady_evaluate(crowd.host(), 100));
  state.counters["characters"] = characters;
}

// What a crowd's process needs at its peak: made and played through its 240
// frames in a child process of its own (`ambler_bench --crowd-child N`),
// which reports its own peak resident memory (a parent's figure would count
// the memory the child started out sharing with it).  Per character: the
// peak above a crowd of none, over the characters.
int crowd_child(int characters) {
  {
    Crowd crowd(characters);
    for (int f = 0; f <= 240; ++f) crowd.host().evaluate(f);
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) {
      std::printf("%s\n", line.c_str());
      return 0;
    }
  return 1;
}

bool child_peak(int characters, double *bytes) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  std::string count = std::to_string(characters);
  char flag[] = "--crowd-child";
  char *argv[] = {self, flag, count.data(), nullptr};
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  int r = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t got; r == 0 && (got = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
  close(out[0]);
  if (r != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  long long kb = 0;
  if (std::sscanf(text.c_str(), "VmHWM: %lld kB", &kb) != 1) return false;
  *bytes = static_cast<double>(kb) * 1024.0;
  return true;
}

void BM_CrowdMemory(benchmark::State &state) {
  int characters = static_cast<int>(state.range(0));
  double none = 0, peak = 0;
  if (!child_peak(0, &none)) {
    state.SkipWithError("a crowd of none fails");
    return;
  }
  for (auto _ : state)
    if (!child_peak(characters, &peak)) {
      state.SkipWithError("the crowd fails");
      return;
    }
  state.counters["characters"] = characters;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["MB_per_character"] = (peak - none) / 1e6 / characters;
}

// The same crowd of the benchmark rig: characters without the sample walks.
void BM_RigCrowd(benchmark::State &state) {
  int characters = static_cast<int>(state.range(0));
  Scene scene(1, characters);
  scene.host.evaluate(100);
  for (auto _ : state) benchmark::DoNotOptimize(steady_evaluate(scene.host, 100));
  state.counters["characters"] = characters;
}

// One character among objects nobody refers to.
void BM_Unrelated(benchmark::State &state) {
  Scene scene(1, 1, static_cast<int>(state.range(0)));
  scene.host.evaluate(100);
  for (auto _ : state) benchmark::DoNotOptimize(steady_evaluate(scene.host, 100));
}

// One character over a long row of markers, siblings (0) or chained (1).
void BM_Markers(benchmark::State &state) {
  Scene scene(1, 1, 0, static_cast<int>(state.range(0)), state.range(1) != 0);
  scene.host.evaluate(100);
  for (auto _ : state) benchmark::DoNotOptimize(steady_evaluate(scene.host, 100));
}

void frames_and_walks(benchmark::internal::Benchmark *b) {
  for (int64_t walks : {1, 12})
    for (int64_t frame : {100, 1000, 10000}) b->Args({frame, walks});
  b->ArgNames({"frame", "walks"});
}

}  // namespace

BENCHMARK(BM_Evaluate)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayHostCalls)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCalls)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginOnArrays)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedSpeedReads)->ArgName("frame")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playthrough)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd)->ArgName("characters")->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdMemory)->ArgName("characters")->Arg(1)->Arg(100)->Arg(1000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigCrowd)->ArgName("characters")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unrelated)->ArgName("objects")->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Markers)->ArgNames({"markers", "chained"})->Args({23, 1})->Args({2000, 0})->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--crowd-child") == 0) return crowd_child(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
