// Any text as a BVH recording, through the reader (the motion-capture
// library, with our limits before it) and the whole conversion
// (fuzz/mocap_fuzz.h says what is checked).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mocap_fuzz.h"

// The library leaks what it had built of a file it gives up on halfway (a
// channel it does not know): its leaks are its own, ours are still found.
extern "C" const char *__lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size), error;
  std::optional<kalvern::mocap::Clip> clip = kalvern::mocap::parse_mocap(bytes, "bvh", "fuzz.bvh", &error);
  if (!clip) {
    if (error.empty()) std::abort();
    return 0;
  }
  convert_and_check(*clip);
  return 0;
}
