/* The plug-in a fuzz target drives: $AMBLER_PLUGIN, else the one this build
   made.  It stays loaded for the whole run: its coverage counters are
   registered with the fuzzer, which must not see them unmapped when a host
   closes the library. */
#ifndef AMBLER_FUZZ_RESIDENT_PLUGIN_H
#define AMBLER_FUZZ_RESIDENT_PLUGIN_H

#include <dlfcn.h>

#include <cstdlib>
#include <string>

inline std::string resident_plugin() {
  const char *env = std::getenv("AMBLER_PLUGIN");
  static const std::string path = env ? env : AMBLER_FUZZ_PLUGIN;
  static void *resident = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!resident) std::abort();
  return path;
}

#endif
