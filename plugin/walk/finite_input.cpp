#include "finite_input.h"

#include <cmath>

#include "../frame/host_api.h"
#include "channels.h"

namespace {

void read_world(kv_obj marker, double frame, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  HostApi.fxChannelsGet(marker, SelectorWorldPosition, frame, out, ChannelFlagsFrame);
}

bool finite_point(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

void finite_values_or(double *values, int count, double fallback) {
  for (int i = 0; i < count; ++i) values[i] = finite_or(values[i], fallback);
}

double finite_timing(int32_t channel, double value) {
  return finite_or(value, channel == SelectorSpeed ? 0.0 : 0.5);
}

kv_obj finite_marker(const ObjList *markers, int32_t index, double frame, double out[3]) {
  /* A sound row is read once per marker, as before; only a marker that is
     not finite sends the search back along the row. */
  for (int32_t i = index; i >= 0; --i) {
    kv_obj marker = objlist_get(markers, i);
    read_world(marker, frame, out);
    if (finite_point(out)) return marker;
  }
  out[0] = out[1] = out[2] = 0.0;
  return 0;
}
