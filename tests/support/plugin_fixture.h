/* The fixture of every behaviour test: a substitute host with a fresh copy of
   the plug-in under test loaded and entered.

   The library comes from the environment variable AMBLER_PLUGIN (its flavour,
   "ambler" or "gaitline", from AMBLER_FLAVOUR), else from the build's
   defaults AMBLER_DEFAULT_PLUGIN / AMBLER_DEFAULT_FLAVOUR. */
#ifndef PLUGIN_FIXTURE_H
#define PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvhost.h"

/* The library path and flavour the tests run against. */
std::string plugin_path();
std::string plugin_flavour();

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool gaitline() const { return plugin_flavour() == "gaitline"; }

  /* A "Null" object with a position, optionally below a parent. */
  kvh::Obj make_null(const std::string &name, double x = 0, double y = 0, double z = 0, kvh::Obj parent = 0);
  /* The arguments of every logged call of that name, split at ", ". */
  std::vector<std::vector<std::string>> args_of(const std::string &name) const;

  kvh::Host host;
};

#endif
