/*
 * Loads the plug-in chosen by the environment or the build into the fixture's host before a test
 * and unloads it after, failing the test on any call the host logged as unexpected.
 */
#include "plugin_fixture.h"

#include <cstdlib>

#ifndef AMBLER_DEFAULT_PLUGIN
#define AMBLER_DEFAULT_PLUGIN ""
#endif
#ifndef AMBLER_DEFAULT_FLAVOUR
#define AMBLER_DEFAULT_FLAVOUR "ambler"
#endif

std::string plugin_path() {
  const char *p = std::getenv("AMBLER_PLUGIN");
  // A variable set to an empty string counts as unset.
  return p && *p ? p : AMBLER_DEFAULT_PLUGIN;
}

std::string plugin_flavour() {
  const char *f = std::getenv("AMBLER_FLAVOUR");
  return f && *f ? f : AMBLER_DEFAULT_FLAVOUR;
}

void PluginTest::SetUp() {
  kvh::EntryReport r = host.load(plugin_path(), true);
  ASSERT_TRUE(r.library_loaded) << plugin_path() << ": " << r.load_error;
  ASSERT_EQ(r.result, 0) << "kalvernEntry of " << plugin_path();
}

void PluginTest::TearDown() {
  // Unloading comes first so that the check below also covers calls made while the plug-in
  // unloads.
  host.unload();
  // The streamed text is evaluated only on failure, when the list has a front.
  EXPECT_TRUE(host.unexpected_calls().empty()) << "first unexpected call: " << host.unexpected_calls().front();
}

kvh::Obj PluginTest::make_null(const std::string &name, double x, double y, double z, kvh::Obj parent) {
  kvh::Obj o = host.create_object("Null", name);
  host.set_static(o, 0, x);
  host.set_static(o, 1, y);
  host.set_static(o, 2, z);
  if (parent) host.set_parent(o, parent);
  return o;
}

std::vector<std::vector<std::string>> PluginTest::args_of(const std::string &name) const {
  std::vector<std::vector<std::string>> out;
  for (const auto &c : host.calls()) {
    if (c.name != name) continue;
    std::vector<std::string> parts;
    std::string rest = c.args;
    for (size_t at; (at = rest.find(", ")) != std::string::npos; rest = rest.substr(at + 2))
      parts.push_back(rest.substr(0, at));
    // The last piece has no separator after it: "7, 0, 1.5" gives 7 and 0 in the loop and 1.5
    // here, and empty arguments give one empty string.
    parts.push_back(rest);
    out.push_back(parts);
  }
  return out;
}
