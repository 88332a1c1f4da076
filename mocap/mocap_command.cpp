/*
 * Turns a motion-capture recording into a walk file from the command line. One function registers
 * the options, which the parser stores in a shared struct; the other reads that struct after
 * parsing and runs the steps in order: read the recording, map its joints, settle the cycle,
 * convert, then write or compare. Each step needs the result of the one before, and the first
 * failure prints its reason to stderr and returns 1. A build without the reader gets a substitute
 * pair that only reports this.
 */
#include "mocap_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "mocap.h"
#include "safe_file.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace kalvern {

#if KALVERN_HAVE_ASSIMP

namespace {

int fail(const std::string &what) {
  // Flushed first so that earlier output appears before the error when both streams share a
  // terminal.
  std::cout.flush();
  std::cerr << "kalvern: " << what << "\n";
  return 1;
}

bool parse_cycle(const std::string &text, mocap::Cycle *cycle) {
  int from = 0, to = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "12:48" fills two fields and passes, "12:48f" fills three
  // and is refused. Whether the frames exist is left to convert.
  if (std::sscanf(text.c_str(), "%d:%d%c", &from, &to, &tail) != 2) return false;
  *cycle = {from, to};
  return true;
}

// Every joint's world position at every `every`-th frame, before any conversion.
std::string positions_csv(const mocap::Clip &clip, int every) {
  std::string out = "frame,joint,x,y,z\n";
  char buf[160];
  // The option's range check keeps every at 1 or more; a step of 0 would never end this loop. Rows
  // keep the recorded frame numbers, so 10 gives 0, 10, 20.
  for (size_t f = 0; f < clip.world.size(); f += static_cast<size_t>(every))
    for (size_t j = 0; j < clip.joints.size(); ++j) {
      const kvh::Mat4 &m = clip.world[f][j];
      std::snprintf(buf, sizeof buf, "%zu,%s,%.9g,%.9g,%.9g\n", f, clip.joints[j].c_str(), m.m[0][3], m.m[1][3],
                    m.m[2][3]);
      out += buf;
    }
  return out;
}

}  // namespace

// The options are bound to o by reference and filled during parsing, so o must outlive the parse.
CLI::App *add_from_mocap_command(CLI::App &walks, MocapOptions &o) {
  std::string presets;
  for (const std::string &p : mocap::preset_names()) presets += (presets.empty() ? "" : ", ") + p;
  CLI::App *cmd = walks.add_subcommand(
      "from-mocap", "Make a walk file that \"Add Walk\" imports from a motion-capture recording (" +
                        mocap::reader_formats() + ")");
  cmd->add_option("file", o.file, "The recording")->required();
  cmd->add_option("--out", o.out, "The walk file to write (default: NAME.txt)");
  cmd->add_option("--name", o.name, "The walk's name, which the import takes from the file name (default: the recording's)");
  cmd->add_option("--map", o.map, "Joint map: a preset (" + presets + ") or a map file of `part = joint` lines (default: the preset that fits)");
  cmd->add_option("--cycle", o.cycle, "auto (the steadiest whole stride, found from the feet's contacts) or FROM:TO, recorded frames")
      ->capture_default_str();
  cmd->add_option("--fps", o.fps, "Keys per second of the walk's cycle (rounded to a multiple of 24 keys)")->capture_default_str()->check(CLI::Range(1.0, 1000.0));
  cmd->add_flag("--check", o.check, "Only check that the walk file at --out is what the conversion makes");
  cmd->add_option("--joint-positions", o.positions, "Write every joint's world position (file units) at sampled frames to this CSV and stop");
  cmd->add_option("--every", o.every, "Frames between the rows of --joint-positions")->capture_default_str()->check(CLI::Range(1, 1000000));
  return cmd;
}

int from_mocap_command(const MocapOptions &o) {
  std::string error;
  std::optional<mocap::Clip> clip = mocap::read_mocap(o.file, &error);
  if (!clip) return fail(error);
  // Done before any joint mapping, so the CSV can be had even for a recording that no preset fits.
  if (!o.positions.empty()) {
    if (!kvh::write_text_safely(o.positions, positions_csv(*clip, o.every), &error)) return fail(error);
    std::cout << "wrote " << o.positions << ": " << clip->joints.size() << " joints, " << clip->world.size()
              << " frames at " << clip->fps << " fps\n";
    return 0;
  }

  std::string map_text;
  bool preset = o.map.empty();
  // A preset's name wins over a file of the same name; an empty --map also counts as a preset and
  // leaves the choice to map_joints.
  for (const std::string &p : mocap::preset_names()) preset |= o.map == p;
  if (!preset) {
    if (!kvh::read_regular_file(o.map, &map_text, &error)) return fail(error);
    if (map_text.find_first_not_of(" \t\r\n") == std::string::npos) return fail(o.map + " maps no joints");
  }
  std::optional<mocap::JointMap> map = mocap::map_joints(*clip, o.map, map_text, &error);
  if (!map) return fail(o.file + ": " + error);

  mocap::Cycle cycle;
  if (o.cycle == "auto") {
    std::optional<mocap::Cycle> found = mocap::find_cycle(*clip, *map, &error);
    if (!found) return fail(o.file + ": " + error);
    cycle = *found;
  } else if (!parse_cycle(o.cycle, &cycle)) {
    return fail("--cycle wants auto or FROM:TO, not " + o.cycle);
  }
  std::optional<mocap::Walk> walk = mocap::convert(*clip, *map, cycle, o.fps, &error);
  if (!walk) return fail(o.file + ": " + error);

  // Without --out, takes/run.bvh becomes run.txt in the working directory, since stem() drops
  // folder and extension. With --out, --name has no effect.
  std::string name = o.name.empty() ? kvh::utf8_of(kvh::path_from_utf8(o.file).stem()) : o.name;
  fs::path out = kvh::path_from_utf8(o.out.empty() ? name + ".txt" : o.out);
  std::string text = kvh::walk_scene_text(walk->parts);
  if (o.check) {
    std::string current;
    // The text must match exactly, so a check needs the same --map, --cycle and --fps the file was
    // made with.
    if (!kvh::read_regular_file(out, &current, &error) || current != text)
      return fail(kvh::utf8_of(out) + " is not what the conversion of " + o.file + " makes: run the command without --check");
    std::cout << kvh::utf8_of(out) << " is current\n";
    return 0;
  }
  if (!kvh::write_text_safely(out, text, &error)) return fail(error);
  std::cout << "wrote " << kvh::utf8_of(out) << "\n";
  for (const std::string &line : walk->report) std::cout << "  " << line << "\n";
  std::string walk_name = kvh::utf8_of(out.stem());
  if (walk_name.size() > 15)
    std::cout << "  note: \"Add Walk\" names the walk after its first 15 characters: " << walk_name.substr(0, 15) << "\n";
  return 0;
}

#else

static const char *const kNativeOnly =
    "walks from-mocap (walk files from motion capture) is in the native build only: this build has no reader for "
    "recordings";

CLI::App *add_from_mocap_command(CLI::App &walks, MocapOptions &) {
  walks.footer(std::string(kNativeOnly) + ".");
  CLI::App *cmd = walks.add_subcommand("from-mocap", "Not in this build (native build only)");
  // Lets the full build's options through the parser, so the user gets the message below instead
  // of a complaint about an unknown option.
  cmd->allow_extras();
  return cmd;
}

int from_mocap_command(const MocapOptions &) {
  std::cerr << "kalvern: " << kNativeOnly << "\n";
  return 1;
}

#endif

}  // namespace kalvern
