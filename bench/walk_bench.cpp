// One evaluation of a complete walking rig at frames 100, 1,000 and 10,000,
// with one walk and with twelve, against a replay of the very host calls that
// evaluation makes, against the floor: the plug-in's own evaluation with each
// of its host calls answered from an array (bench/array_host.h), and against
// the bare calls: as many direct calls that read an array.  Then the scale: a
// crowd of characters in one host, one character among many unrelated
// objects, and long rows of markers chained each below the one before.
// bench/ratios.py turns one run's figures into the ratios the goals name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

namespace {

constexpr int kParts = 17;
constexpr int kEntries = 41;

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
  for (auto _ : state) benchmark::DoNotOptimize(scene.host.evaluate(frame));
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
    s.calc_frame = frame;
    s.evaluating = true;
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
    s.evaluating = false;
  }
  state.counters["host_calls"] = static_cast<double>(calls.size());
}

// The floor: as many calls as the evaluation makes into the host, each a
// direct call through a pointer, as the plug-in makes them, that reads an array.
double g_table[64 * 24];
__attribute__((noinline)) int32_t read_table(int32_t object, int32_t selector, double *values) {
  const double *row = g_table + (object & 63) * 24 + (selector & 15);
  for (int i = 0; i < 3; ++i) values[i] = row[i];
  return 1;
}

void BM_Floor(benchmark::State &state) {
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
  s.calc_frame = frame;
  s.evaluating = true;
  int32_t answer = 0;
  for (kvh::Obj inst : instances) {
    int32_t r = access(nullptr, inst, KV_MSG_EVALUATE, KV_SUB_EVALUATE);
    if (r != 0 && answer == 0) answer = r;
  }
  s.evaluating = false;
  return answer;
}

// The floor the goal is measured against: the plug-in's own evaluation with
// every host call it makes answered from an array, as recorded from the host
// one evaluation before.  The access function is called as the host calls it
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

// N characters walking side by side in one host, the scene of
// `kalvern demo --crowd N`: one frame, and per character.
void BM_Crowd(benchmark::State &state) {
  int characters = static_cast<int>(state.range(0));
  std::ostringstream quiet;
  kalvern::SessionOptions options;
  // A folder of this run's own: two runs at once must not share the walks.
  options.base = std::filesystem::temp_directory_path() /
                 ("ambler_bench_crowd_" + std::to_string(std::random_device{}()) + "_" + std::to_string(characters));
  std::filesystem::create_directories(options.base);
  options.plugin = plugin_path();
  options.out = &quiet;
  options.pictures = false;
  kalvern::Session session(options);
  session.load_plugin(options.plugin);
  kalvern::run_script(session, kalvern::crowd_script_text(characters, false), "crowd.kvs", {{"frames", "240"}});
  for (auto _ : state) benchmark::DoNotOptimize(session.host().evaluate(100));
  state.counters["characters"] = characters;
  std::error_code ec;
  std::filesystem::remove_all(options.base, ec);
}

// The same crowd of the benchmark rig: characters without the sample walks.
void BM_RigCrowd(benchmark::State &state) {
  int characters = static_cast<int>(state.range(0));
  Scene scene(1, characters);
  for (auto _ : state) benchmark::DoNotOptimize(scene.host.evaluate(100));
  state.counters["characters"] = characters;
}

// One character among objects nobody refers to.
void BM_Unrelated(benchmark::State &state) {
  Scene scene(1, 1, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scene.host.evaluate(100));
}

// One character over a long row of markers, siblings (0) or chained (1).
void BM_Markers(benchmark::State &state) {
  Scene scene(1, 1, 0, static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(scene.host.evaluate(100));
}

void frames_and_walks(benchmark::internal::Benchmark *b) {
  for (int64_t walks : {1, 12})
    for (int64_t frame : {100, 1000, 10000}) b->Args({frame, walks});
  b->ArgNames({"frame", "walks"});
}

}  // namespace

BENCHMARK(BM_Evaluate)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayHostCalls)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginOnArrays)->Apply(frames_and_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowd)->ArgName("characters")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RigCrowd)->ArgName("characters")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unrelated)->ArgName("objects")->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Markers)->ArgNames({"markers", "chained"})->Args({23, 1})->Args({2000, 0})->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
