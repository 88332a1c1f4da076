// The scene loader's memory: the peak resident memory of loading a scene
// file, against the file's size, for flat scenes (every object a root) and
// deep ones (a chain, each object below the one before), with objects as
// the host writes them (24 channels and a key) and as small as the format
// allows (12 channels, no key: the shortest text an object can have).  Each
// load runs in a child process of its own, so its peak is its own: the bare
// loader (kvh::load_scene into a host), `kalvern inspect`, and a `kalvern
// run` script that loads the scene, plays three frames recording one object
// (the figure is the scene's, not the recording's) and saves it again.
// The figure is the child's peak less the same child's peak on a scene of
// one object, over the file's size.
//
//   loader_bench                          # writes the files when missing, then runs
//   loader_bench --load FILE              # a child: only loads FILE
//   loader_bench --write SHAPE N FILE     # only writes a scene file
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvhost.h"
#include "scene_file.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

struct Shape {
  const char *name;
  bool deep;   /* each object below the one before */
  bool small;  /* 12 channels and no key, else as the host writes an object */
  int objects;
};
const Shape kShapes[] = {
    {"flat", false, false, 100000},
    {"deep", true, false, 100000},
    {"flat_small", false, true, 500000},
    {"deep_small", true, true, 200000},
};

fs::path folder() { return fs::temp_directory_path() / "ambler_loader_bench"; }
fs::path file_of(const Shape &s) {
  return folder() / (std::string(s.name) + "_" + std::to_string(s.objects) + ".scene");
}
fs::path base_file() { return folder() / "one_object.scene"; }

/* The scene text of a shape, written in pieces. */
int write(const Shape &s, const fs::path &path) {
  std::ofstream out(path, std::ios::binary);
  out << "KalvernScene 1\nFrames 0 60 24 0\nBeginModuleData Motion Objects " << s.objects << "\n";
  std::string rest = "0 0 0 0 0 0 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  std::string key = "0 -1 Key";
  for (int c = 0; c < 24; ++c) key += std::string(" ") + (c >= 6 && c < 9 ? "1" : "0") + " 0 0 0 0 0 0 0 0 0 0 0 0";
  for (int i = 1; i <= s.objects; ++i) {
    int parent = s.deep ? i - 1 : 0;
    out << "Object " << i << " Null 0 N" << i << "\n";
    if (s.small) {
      out << "RestChannels 12 0 0 0 0 0 0 0 0 0 0 0 0\nParent " << parent
          << " DrawMode %\nChannels 0\nEnds 12 0 0 0 0 0 0 0 0 0 0 0 0\nBeginKeyframe 0 12\n";
    } else {
      out << "RestChannels 24 " << rest << "\nParent " << parent << " DrawMode %\nChannels 0\nEnds 24 "
          << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nBeginKeyframe 1 24\n" << key << "\n";
    }
    out << "EndKeyframe EndObject\n";
  }
  out << "EndModuleData\nBeginModuleData Groups Groups 0\nEndModuleData\nBeginModuleData Instances Instances 0\n"
         "EndModuleData\nBeginModuleData Scene Current 0 Selection 0\nEndModuleData\nEndScene\n";
  return out ? 0 : 1;
}

int write_base(const fs::path &path) {
  Shape one{"one", false, false, 1};
  return write(one, path);
}

/* Runs argv as a child; its peak resident memory in bytes, and its wall time. */
bool run_child(const std::vector<std::string> &args, double *peak, double *seconds) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string self_path;

/* The commands measured on a scene file. */
enum Command { Loader, Inspect, PlaySave };
std::vector<std::string> command(Command c, const fs::path &file) {
  switch (c) {
    case Loader:
      return {self_path, "--load", file.string()};
    case Inspect:
      return {KALVERN_PROGRAM, "inspect", file.string()};
    case PlaySave: {
      fs::path script = folder() / ("play_" + file.stem().string() + ".kvs");
      std::ofstream(script) << "load " << file.string() << "\ntrack N1\nplay 0 2\nsave "
                            << (folder() / "saved.scene").string() << "\n";
      return {KALVERN_PROGRAM, "run", script.string(), "--out", folder().string(), "--no-picture"};
    }
  }
  return {};
}

void BM_LoadMemory(benchmark::State &state, Shape shape, Command c) {
  const fs::path file = file_of(shape);
  double base = 0, peak = 0, seconds = 0, ignored = 0;
  if (!run_child(command(c, base_file()), &base, &ignored)) {
    state.SkipWithError("the command fails on a scene of one object");
    return;
  }
  for (auto _ : state) {
    if (!run_child(command(c, file), &peak, &seconds)) {
      state.SkipWithError("the command fails on the scene");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const double size = static_cast<double>(fs::file_size(file));
  state.counters["file_MB"] = size / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_per_file_size"] = (peak - base) / size;
}

}  // namespace

int main(int argc, char **argv) {
  self_path = fs::absolute(argv[0]).string();
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
    kvh::Host host;
    std::string error;
    if (!kvh::load_scene(host, argv[2], &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
    for (const Shape &s : kShapes)
      if (std::strcmp(argv[2], s.name) == 0) {
        Shape sized = s;
        sized.objects = std::atoi(argv[3]);
        return write(sized, argv[4]);
      }
    return 1;
  }
  fs::create_directories(folder());
  if (write_base(base_file()) != 0) return 1;
  for (const Shape &s : kShapes)
    if (!fs::exists(file_of(s)) && write(s, file_of(s)) != 0) return 1;

  const struct {
    const char *name;
    Command command;
  } commands[] = {{"loader", Loader}, {"inspect", Inspect}, {"play_save", PlaySave}};
  for (const auto &c : commands)
    for (const Shape &s : kShapes)
      benchmark::RegisterBenchmark((std::string("BM_LoadMemory/") + c.name + "/" + s.name).c_str(), BM_LoadMemory, s,
                                   c.command)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
