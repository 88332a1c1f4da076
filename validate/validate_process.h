/* Child processes with a time limit: the validator runs every test in a
   process of its own, so a crash or a hang of the plug-in ends that test only. */
#ifndef KALVERN_VALIDATE_PROCESS_H
#define KALVERN_VALIDATE_PROCESS_H

#include <string>
#include <vector>

namespace kvv {

struct ChildOutcome {
  enum Kind { Exited, Signalled, TimedOut, NotStarted };
  Kind kind = NotStarted;
  int code = 0;      /* exit code, or the signal number */
  double seconds = 0;
  std::string error; /* why it did not start */
};

/* Runs program with args (args[0] is not the program), its standard output
   and error appended to log_path, and waits at most timeout_seconds; a child
   still running then is killed. */
ChildOutcome run_child(const std::string &program, const std::vector<std::string> &args,
                       const std::string &log_path, double timeout_seconds);

/* The running program's own file, for starting children of it. */
std::string self_program();

}  // namespace kvv

#endif
