/*
 * Runs a battery of tests with one program in two roles. The parent selects tests, starts a child
 * per test and run, and builds an Outcome from the child's exit code, result file and log; a
 * child, told apart by options.child, runs one test and writes that result file. Both sides share
 * its format, status on the first line, detail on the second, then lines starting with "note: ",
 * so run_here and run_one must change together. A status counts only when the exit code agrees, so
 * a process that dies after writing "passed" is reported as crashed.
 */
#include "validate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "safe_file.h"
#include "validate_process.h"
#include "utf8_path.h"
#include "validate_scene.h"

namespace kvv {

namespace {

/* Exit code of a child whose test failed; any other nonzero code is a crash
   (the sanitizers end a process with 1). */
constexpr int FailedExit = 3;

struct Outcome {
  std::string name;
  int run = 0;
  // The base seed plus run, so one run can be repeated alone by giving this value as the seed with
  // a repeat of 1.
  uint64_t seed = 0;
  std::string status; /* "passed", "failed", "crashed", "timed out" */
  std::string detail;
  std::vector<std::string> notes;
  double seconds = 0;
};

// A file that cannot be opened reads as empty text. run_one depends on that: a child that died
// before writing its result leaves an empty status, which agrees with no exit code.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/* The line of a child's log that says best why it crashed. */
std::string crash_line(const std::string &log) {
  std::vector<std::string> lines;
  std::stringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  // The marks are tried in order of preference over the whole log, so a line with "ERROR:
  // AddressSanitizer" wins even when "runtime error:" stands above it. Without a mark, the last
  // line that is not blank is the best guess.
  for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY:"})
    for (const std::string &line : lines)
      if (line.find(mark) != std::string::npos) return line;
  return lines.empty() ? std::string() : lines.back();
}

bool write_json(const std::string &path, const ValidateOptions &options, const std::vector<Outcome> &outcomes,
                int passed, int failed, std::string *error) {
  nlohmann::ordered_json doc;
  doc["plugin"] = options.plugin;
  doc["seed"] = options.seed;
  doc["repeat"] = options.repeat;
  doc["tests"] = nlohmann::ordered_json::array();
  for (const Outcome &o : outcomes) {
    nlohmann::ordered_json test;
    test["name"] = o.name;
    test["run"] = o.run;
    test["seed"] = o.seed;
    test["status"] = o.status;
    test["detail"] = o.detail;
    // Kept to milliseconds: 1.23456 becomes 1235 and is written as 1.235.
    test["seconds"] = std::round(o.seconds * 1000) / 1000;
    test["notes"] = o.notes;
    doc["tests"].push_back(std::move(test));
  }
  doc["passed"] = passed;
  doc["failed"] = failed;
  /* A detail may quote a crashed child's output, which need not be valid UTF-8: broken bytes are replaced. */
  return kvh::write_text_safely(path, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", error);
}

/* The child's side: one test here, its result written to options.result. */
int run_here(const ValidateOptions &options) {
  const TestCase *test = nullptr;
  for (const TestCase &t : test_cases())
    if (options.child == t.name) test = &t;
  std::string status = "passed", detail;
  TestContext context(options.plugin, options.seed);
  if (!test) {
    status = "failed";
    detail = "no test named " + options.child;
  } else {
    // TestFailure is not a std::exception and needs its own handler. Anything else thrown ends the
    // process before the result is written, and the parent then reports a crash.
    try {
      test->run(context);
    } catch (const TestFailure &f) {
      status = "failed";
      detail = f.what;
    } catch (const std::exception &e) {
      status = "failed";
      detail = std::string("exception: ") + e.what();
    }
  }
  std::ofstream out(options.result, std::ios::binary);
  out << status << "\n" << detail << "\n";
  for (const std::string &n : context.notes) out << "note: " << n << "\n";
  // Closed before the context and the process are torn down, so the result is on disk even if that
  // crashes.
  out.close();
  std::cout.flush();
  return status == "passed" ? 0 : FailedExit;
}

Outcome run_one(const ValidateOptions &options, const TestCase &test, int run, const std::string &program,
                const TempDir &scratch) {
  Outcome o;
  o.name = test.name;
  o.run = run;
  o.seed = options.seed + static_cast<uint64_t>(run);
  // Test name and run make the file names unique, as in library_0.log; run_child appends to the
  // log, so a shared name would mix the output of two children.
  std::string tag = std::string(test.name) + "_" + std::to_string(run);
  std::string result = kvh::utf8_of(scratch.path() / (tag + ".result"));
  std::string log = kvh::utf8_of(scratch.path() / (tag + ".log"));
  std::vector<std::string> args = {"validate", options.plugin, "--child", test.name, "--result", result,
                                   "--seed", std::to_string(o.seed)};
  ChildOutcome c = run_child(program, args, log, options.timeout);
  o.seconds = c.seconds;
  std::string reported = read_text(result);
  std::stringstream lines(reported);
  std::string status, detail;
  std::getline(lines, status);
  std::getline(lines, detail);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("note: ", 0) == 0) o.notes.push_back(line.substr(6));

  switch (c.kind) {
    case ChildOutcome::NotStarted:
      o.status = "crashed";
      o.detail = "could not start: " + c.error;
      break;
    case ChildOutcome::TimedOut: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "no result after %.0f s", options.timeout);
      o.status = "timed out";
      o.detail = buf;
      break;
    }
    case ChildOutcome::Signalled:
      o.status = "crashed";
      o.detail = "ended by signal or exception " + std::to_string(c.code);
      if (std::string why = crash_line(read_text(log)); !why.empty()) o.detail += ": " + why;
      break;
    case ChildOutcome::Exited:
      // Status and exit code must agree, since 3 alone does not prove a failed test: a Windows
      // process that calls abort also exits with 3, but may leave no status.
      if (c.code == 0 && status == "passed") {
        o.status = "passed";
      } else if (c.code == FailedExit && status == "failed") {
        o.status = "failed";
        o.detail = detail;
      } else {
        /* A test that passed but whose process then failed: the leak check at exit, most often. */
        o.status = "crashed";
        o.detail = "exit code " + std::to_string(c.code);
        if (std::string why = crash_line(read_text(log)); !why.empty()) o.detail += ": " + why;
      }
      break;
  }
  return o;
}

}  // namespace

void TestContext::fail(const std::string &what) { throw TestFailure{what}; }

// The table is built once and never changes, so validate_command can hold pointers to its entries.
const std::vector<TestCase> &test_cases() {
  static const std::vector<TestCase> cases = {
      {"library", "loads, exports, entry codes, lookups, withheld groups", test_library},
      {"lifecycle", "instances created and destroyed in random order", test_lifecycle},
      {"evaluation", "finite poses, scrubbing, expected host calls only", test_evaluation},
      {"controls", "random change and refresh events on every control", test_controls},
      {"state", "save and load round trip; damaged data blocks", test_state},
      {"files", "walk import of sample walks and damaged copies", test_files},
  };
  return cases;
}

int validate_command(const ValidateOptions &given) {
  /* The plug-in by its full path: a bare name would send the system's
     loader searching its own folders instead of the current one. */
  ValidateOptions options = given;
  {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(kvh::path_from_utf8(given.plugin), ec);
    if (!ec && !given.plugin.empty()) options.plugin = kvh::utf8_of(full);
  }
  // A child leaves here, before only and skip are looked at and before it could start children of
  // its own.
  if (!options.child.empty()) return run_here(options);

  std::vector<const TestCase *> selected;
  for (const std::string &name : options.only) {
    bool known = false;
    for (const TestCase &t : test_cases()) known |= name == t.name;
    if (!known) {
      std::cerr << "kalvern validate: no test named " << name << " (tests:";
      for (const TestCase &t : test_cases()) std::cerr << " " << t.name;
      std::cerr << ")\n";
      return 2;
    }
  }
  // Going through the table rather than options.only keeps the table's order and runs a test named
  // twice once: files, library, files gives library, files. A name in skip wins over one in only.
  for (const TestCase &t : test_cases()) {
    auto listed = [&](const std::vector<std::string> &names) {
      return std::find(names.begin(), names.end(), t.name) != names.end();
    };
    if ((options.only.empty() || listed(options.only)) && !listed(options.skip)) selected.push_back(&t);
  }
  /* Every test would fail to load it, each with the same reason. */
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path plugin = kvh::path_from_utf8(options.plugin);
  if (!fs::exists(plugin, ec) || !fs::is_regular_file(plugin, ec)) {
    std::cerr << "kalvern validate: no plug-in at " << given.plugin << ": "
              << (fs::exists(plugin, ec) ? "it is not a file" : "the file does not exist") << "\n";
    return 2;
  }
  std::string program = self_program();
  if (program.empty()) {
    std::cerr << "kalvern validate: cannot find this program's own file to run the tests in\n";
    return 2;
  }

  // Holds all result and log files and removes them when this function returns, so anything worth
  // keeping must be in an Outcome by then.
  TempDir scratch("run");
  std::vector<Outcome> outcomes;
  int passed = 0, failed = 0;
  for (const TestCase *t : selected)
    for (int run = 0; run < options.repeat; ++run) {
      Outcome o = run_one(options, *t, run, program, scratch);
      char line[64];
      std::snprintf(line, sizeof line, "%-10s %-10s %7.2f s", o.status.c_str(), o.name.c_str(), o.seconds);
      std::cout << line;
      if (options.repeat > 1) std::cout << "  (seed " << o.seed << ")";
      if (!o.detail.empty()) std::cout << "  " << o.detail;
      std::cout << "\n";
      for (const std::string &n : o.notes) std::cout << "           " << n << "\n";
      std::cout.flush();
      (o.status == "passed" ? passed : failed)++;
      outcomes.push_back(o);
    }
  std::cout << passed << " passed, " << failed << " failed\n";
  // The JSON comes after the printed totals, so those are seen even if it cannot be written. That
  // error answers 2, even when all tests passed; 1 is kept for failed tests.
  std::string json_error;
  if (!options.json.empty() && !write_json(options.json, options, outcomes, passed, failed, &json_error)) {
    std::cerr << "kalvern validate: " << json_error << "\n";
    return 2;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace kvv
