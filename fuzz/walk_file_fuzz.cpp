// The walk import on any file: a character set up through the panel, the
// fuzzer's bytes as the file the dialog hands to "Add Walk", then a few
// frames evaluated with whatever was imported.  A file the import rejects
// (an "Error" message) must leave the scene without new objects; no key it
// writes may hold a value that is not finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvhost.h"
#include "resident_plugin.h"
#include "validate_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static kvv::TempDir dir("fuzz_walk");
  static const std::string path = dir.write("walk.txt", "");
  dir.write("walk.txt", std::string(reinterpret_cast<const char *>(data), size));

  kvh::Host host;
  if (host.load(resident_plugin(), false).result != 0) std::abort();
  kvh::Obj inst = host.create_instance();
  host.build_panel(inst);
  host.show(inst);
  kvv::Character character = kvv::make_character(host);
  kvv::setup_rig(host, inst, character, 6);
  size_t before = host.objects().size();
  host.clear_messages();
  kvv::add_walk(host, inst, path);
  bool rejected = false;
  for (const kvh::Message &m : host.messages()) rejected |= m.title == "Error";
  if (rejected && host.objects().size() != before) std::abort();
  for (kvh::Obj o : host.objects())
    for (int32_t k = 0; k < host.key_count(o); ++k)
      for (int32_t c = 0; c < 6; ++c)
        if (!std::isfinite(host.key_value(o, k, c))) std::abort();
  for (double f : {0.0, 13.0, 40.0}) host.evaluate(f);
  return 0;
}
