/*
 * Runs a child with its output going to a log, waits for it up to a limit and sorts its end into a
 * ChildOutcome, with one implementation for Windows and one for POSIX systems. The outcome starts
 * as NotStarted, so a return on an early error only fills in error. Times come from the steady
 * clock and are not disturbed by changes to the system time.
 */
#include "validate_process.h"

#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char **environ;
#endif

namespace kvv {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

#if defined(_WIN32)

namespace {

/* One argument quoted the way the C runtime splits a command line back. */
std::string quote(const std::string &arg) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char ch : arg) {
    if (ch == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: a single one there becomes three, while the one
    // in C:\x y stays single.
    if (ch == '"') out.append(slashes * 2 + 1, '\\');
    else out.append(slashes, '\\');
    slashes = 0;
    out += ch;
  }
  // The closing quote follows, so trailing backslashes are doubled to keep it from being read as
  // part of the argument.
  out.append(slashes * 2, '\\');
  return out + "\"";
}

}  // namespace

ChildOutcome run_child(const std::string &program, const std::vector<std::string> &args,
                       const std::string &log_path, double timeout_seconds) {
  ChildOutcome out;
  std::string line = quote(program);
  for (const std::string &a : args) line += " " + quote(a);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE log = CreateFileA(log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    out.error = "cannot open " + log_path;
    return out;
  }
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = log;
  startup.hStdError = log;
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof info);
  // CreateProcessA takes a writable buffer, so the line is copied with its terminating zero.
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  auto start = std::chrono::steady_clock::now();
  BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &info);
  CloseHandle(log);
  if (!started) {
    out.error = "CreateProcessA failed with code " + std::to_string(GetLastError());
    return out;
  }
  DWORD limit = static_cast<DWORD>(timeout_seconds * 1000.0);
  if (WaitForSingleObject(info.hProcess, limit) == WAIT_TIMEOUT) {
    TerminateProcess(info.hProcess, 1);
    // Termination is not immediate; this waits until the process is really gone and no longer
    // writes to the log.
    WaitForSingleObject(info.hProcess, INFINITE);
    out.kind = ChildOutcome::TimedOut;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    out.code = static_cast<int>(code);
    /* Exception codes (0xC0000005 and the like) are how a Windows process crashes. */
    out.kind = (code & 0xC0000000u) == 0xC0000000u ? ChildOutcome::Signalled : ChildOutcome::Exited;
  }
  out.seconds = seconds_since(start);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return out;
}

std::string self_program() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that fills the buffer has been cut off and counts as not found.
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

#else

ChildOutcome run_child(const std::string &program, const std::vector<std::string> &args,
                       const std::string &log_path, double timeout_seconds) {
  ChildOutcome out;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of all, which must not change until the spawn.
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output is opened first and error then made a copy of it, so both append through one open file.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  /* Its own process group, so a timeout also ends what the child started. */
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = 0;
  auto start = std::chrono::steady_clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    out.error = std::string("posix_spawn failed: ") + std::strerror(rc);
    return out;
  }
  int status = 0;
  // waitpid has no time limit, so the child is polled every 5 ms; 0 means it is still running.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      out.error = std::string("waitpid failed: ") + std::strerror(errno);
      return out;
    }
    if (seconds_since(start) > timeout_seconds) {
      // The negative number addresses the whole group. The wait below collects the killed child,
      // which would otherwise remain as a zombie.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      out.kind = ChildOutcome::TimedOut;
      out.seconds = seconds_since(start);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  out.seconds = seconds_since(start);
  if (WIFSIGNALED(status)) {
    out.kind = ChildOutcome::Signalled;
    out.code = WTERMSIG(status);
  } else {
    out.kind = ChildOutcome::Exited;
    out.code = WEXITSTATUS(status);
  }
  return out;
}

std::string self_program() {
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

#endif

}  // namespace kvv
