// The host's scene loader on any text, into a host with the plug-in loaded:
// the instances a scene holds are made through the module and given their
// "Gaitline" blocks, so the plug-in's block load runs on whatever the
// loader accepts.  A loaded scene is then evaluated and saved again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kvhost.h"
#include "resident_plugin.h"
#include "scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvh::Host host;
  if (host.load(resident_plugin(), false).result != 0) std::abort();
  std::string error;
  std::string_view text(reinterpret_cast<const char *>(data), size);
  if (!kvh::read_scene_text(host, text, &error)) {
    /* A damaged text adds nothing. */
    if (!host.objects().empty()) std::abort();
    return 0;
  }
  for (double f : {0.0, 11.0, 37.5}) host.evaluate(f);
  kvh::write_scene_text(host);
  return 0;
}
