/* A stand-in module for the host's own tests: it registers a test-side access
   callback through the host's fxModuleRegister, so the host's message paths
   (key sweeps, data links, data blocks) run without a plug-in library, and
   fetches host functions through the host's lookup as a plug-in would. */
#ifndef FAKE_MODULE_H
#define FAKE_MODULE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kvhost.h"

class FakeModuleTest : public ::testing::Test {
 protected:
  using Handler = std::function<int32_t(void *data, kv_obj instance, int32_t type, uint64_t subcode)>;

  void SetUp() override {
    handler() = nullptr;
    auto reg = fn<kvfn_fxModuleRegister>("fxModuleRegister", 0x8000);
    reg(1, "Fake", &access, 0);
  }
  void TearDown() override {
    EXPECT_TRUE(host.unexpected_calls().empty());
    handler() = nullptr;
  }

  /* A host function, looked up as the plug-in does. */
  template <typename F>
  F fn(const char *name, int32_t group) {
    return reinterpret_cast<F>(host.lookup(name, group));
  }

  /* Runs body inside one access call of an instance, as plug-in code would. */
  int32_t inside_call(kv_obj instance, const std::function<void()> &body) {
    handler() = [&](void *, kv_obj, int32_t, uint64_t) {
      body();
      return 0;
    };
    int32_t r = host.send(KV_MSG_PANEL, 1, instance);
    handler() = nullptr;
    return r;
  }

  static Handler &handler() {
    static Handler h;
    return h;
  }
  static int32_t KV_CALL access(void *data, kv_obj instance, int32_t type, uint64_t subcode) {
    return handler() ? handler()(data, instance, type, subcode) : 0;
  }

  kvh::Host host;
};

#endif
