// A command-line session with the plug-in under test, in a folder of its own
// that the test's outputs go to and that is removed afterwards.
#ifndef AMBLER_TESTS_CLI_SESSION_H
#define AMBLER_TESTS_CLI_SESSION_H

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "script.h"
#include "session.h"
#include "support/plugin_fixture.h"

class CliSession : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::ostringstream out;
  std::unique_ptr<kalvern::Session> session;

  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("kalvern_" + std::string(info->test_suite_name()) + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    new_session();
  }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  kalvern::SessionOptions options() {
    kalvern::SessionOptions o;
    o.base = dir;
    o.plugin = plugin_path();
    o.out = &out;
    o.fresh_copy = true;
    return o;
  }
  /* Ends the session there is and starts a new one on a fresh copy of the plug-in. */
  void new_session() {
    session.reset();
    session = std::make_unique<kalvern::Session>(options());
  }

  kvh::Host &host() { return session->host(); }
  void run(const std::string &text, const std::map<std::string, std::string> &defines = {}) {
    kalvern::run_script(*session, text, "t.kvs", defines);
  }
  /* The message of the failure a script gives, or "" when it runs. */
  std::string failure(const std::string &text, const std::map<std::string, std::string> &defines = {}) {
    try {
      run(text, defines);
    } catch (const kalvern::UserError &e) {
      return e.what();
    }
    return "";
  }
};

#endif
