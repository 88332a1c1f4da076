/*
 * Helpers that turn what a host reports into a failure of the running test, or into text for one.
 */
#include "validate_checks.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace kvv {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

void load_plugin(TestContext &t, kvh::Host &host, bool fresh_copy) {
  kvh::EntryReport r = host.load(t.plugin, fresh_copy);
  // Checked first, so a library that does not load is reported with the loader's reason, not by
  // its entry's result.
  t.expect(r.library_loaded, "the library does not load: " + r.load_error);
  t.expect(r.result == 0, "kalvernEntry answers " + std::to_string(r.result));
}

std::string first_non_finite(const kvh::Host &host) {
  for (kvh::Obj o : host.objects()) {
    std::vector<double> v = host.evaluated_channels(o);
    for (size_t c = 0; c < v.size(); ++c)
      if (!std::isfinite(v[c])) return host.name(o) + " channel " + std::to_string(c) + " is " + num(v[c]);
  }
  return "";
}

}  // namespace kvv
