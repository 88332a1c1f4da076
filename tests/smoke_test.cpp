// Checks the build wiring: the test program compiles against the ABI header
// and is told which plug-in library to load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kalvern_abi.h"

TEST(Smoke, AbiConstants) {
  EXPECT_EQ(KV_INTERFACE_VERSION, 0x103000);
  EXPECT_EQ(KV_MSG_EVALUATE, 10);
  EXPECT_EQ(KV_SUB_EVALUATE, 256);
  EXPECT_EQ(sizeof(kv_obj), 4u);
}

TEST(Smoke, PluginLibraryIsBuilt) {
  const char *env = std::getenv("AMBLER_PLUGIN");
  const std::string path = env ? env : AMBLER_DEFAULT_PLUGIN;
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  const char *flavour = std::getenv("AMBLER_FLAVOUR");
  const std::string name = flavour ? flavour : AMBLER_DEFAULT_FLAVOUR;
  EXPECT_TRUE(name == "ambler" || name == "gaitline") << name;
}
