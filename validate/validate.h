/* kalvern validate: a battery of named tests run against a plug-in library
   through the substitute host, each in a child process of this program with
   a time limit, reported as passed, failed (with the first thing that went
   wrong), crashed or timed out.  docs/validate.md describes the tests. */
#ifndef KALVERN_VALIDATE_H
#define KALVERN_VALIDATE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kvv {

struct ValidateOptions {
  std::string plugin;
  std::vector<std::string> only, skip;
  uint64_t seed = 1;
  int repeat = 1;
  std::string json;
  double timeout = 300;  /* seconds per test */
  std::string child;     /* hidden: run this one test here and report to result */
  std::string result;
};

/* What a test works with: the plug-in under test, its own random numbers,
   and the way to say what went wrong (the first failure ends the test). */
class TestContext {
 public:
  TestContext(std::string plugin, uint64_t seed) : plugin(std::move(plugin)), seed(seed), rng(seed) {}

  [[noreturn]] void fail(const std::string &what);
  void expect(bool ok, const std::string &what) {
    if (!ok) fail(what);
  }
  /* A line of information reported with the result. */
  void note(const std::string &line) { notes.push_back(line); }

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

  std::string plugin;
  uint64_t seed;
  std::mt19937_64 rng;
  std::vector<std::string> notes;
};

/* The failure a test throws; caught by the child's runner, never by the plug-in. */
struct TestFailure {
  std::string what;
};

struct TestCase {
  const char *name;
  const char *summary;
  void (*run)(TestContext &);
};

/* Every test, in the order they run. */
const std::vector<TestCase> &test_cases();

/* The tests of each area, in validate_tests_*.cpp. */
void test_library(TestContext &);
void test_lifecycle(TestContext &);
void test_evaluation(TestContext &);
void test_controls(TestContext &);
void test_state(TestContext &);
void test_files(TestContext &);

/* Runs what options ask: every selected test in a child process (the exit
   code: 0 when all passed), or with options.child the one test here. */
int validate_command(const ValidateOptions &options);

}  // namespace kvv

#endif
