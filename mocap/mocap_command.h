// `kalvern walks from-mocap`: a walk file from a motion-capture recording.
#ifndef KALVERN_MOCAP_COMMAND_H
#define KALVERN_MOCAP_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>

namespace kalvern {

struct MocapOptions {
  std::string file, out, name, map, cycle = "auto", positions;
  double fps = 24;
  int every = 50;
  bool check = false;
};

// Adds the command under `walks`.  Where this build has no reader for
// recordings the command only says so (and the help has a note).
CLI::App *add_from_mocap_command(CLI::App &walks, MocapOptions &options);

// Runs it: 0, or 1 with the reason on stderr and no file written.
int from_mocap_command(const MocapOptions &options);

}  // namespace kalvern

#endif
