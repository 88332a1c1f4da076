#include "walk_keys.h"

#include <cfloat>
#include <cmath>

#include "../data/float_value.h"
#include "../frame/host_api.h"
#include "../walk/channels.h"

namespace {

double setup_channel(kv_obj object, int32_t selector, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(object, selector, frame, &value, ChannelFlagsSetup);
  return value;
}

/* 1 when every value rounds to a finite 32-bit float. */
int fits_float(const double *value) {
  for (int c = 0; c < WalkKeyedChannels; ++c)
    if (!(std::fabs(value[c]) <= FLT_MAX)) return 0;
  return 1;
}

}  // namespace

void key_walk_proxy(const WalkFile *file, int part, kv_obj proxy, WalkScale scale) {
  const double frame = HostApi.fxFrameCalcGet();
  kv_obj parent = HostApi.fxObjectParent(proxy, 0);
  double ph = setup_channel(parent, SelectorHeading, frame);
  double pp = setup_channel(parent, SelectorPitch, frame);
  double pb = setup_channel(parent, SelectorBank, frame);
  double rest = part == 0 ? file->rest_height : 0.0;

  /* A part the file lacks (no word of it before "EndModuleData"): the
     import of this proxy stops here, and its channels keep the end
     behaviour they had. */
  if (!file->part_at[part]) return;
  WalkKeys keys = walk_keys_of(file, part);
  WalkFileKey key;
  for (int32_t k = 0; walk_next_key(&keys, &key); ++k) {
    double value[WalkKeyedChannels];
    value[0] = key.value[0] * scale.size_factor;
    value[1] = (key.value[1] - rest) * scale.size_factor;
    value[2] = (key.value[2] * scale.sign) * scale.size_factor;
    value[3] = key.value[3] - ph;
    value[4] = key.value[4] - pp;
    value[5] = key.value[5] - pb;
    /* A tiny rest height scales a value beyond any float: such a record
       is damaged like a cut one, and no key is written from it. */
    if (!fits_float(value)) break;
    for (int c = 0; c < WalkKeyedChannels; ++c) value[c] = rounded_to_float(value[c]);
    HostApi.fxKeyEditBegin(0, proxy, 0);
    int32_t handle = 0;
    HostApi.fxKeyCreate(proxy, key.frame, &handle, 0);
    for (int c = 0; c < WalkKeyedChannels; ++c) HostApi.fxKeyChannelsSet(proxy, handle, c, &value[c], 0);
    /* The proxy was born with a key at frame 0 that the walk does not have. */
    if (k == 0 && key.frame != 0.0f) HostApi.fxKeyDelete(proxy, 0, 0);
    for (int c = 0; c < WalkKeyedChannels; ++c) HostApi.fxKeyCurveSet(proxy, handle, c, key.curve[c], 0);
    HostApi.fxKeyEditEnd(0, proxy, 0);
  }

  HostApi.fxKeyEditBegin(0, proxy, 0);
  for (int c = 0; c < WalkKeyedChannels; ++c) HostApi.fxChannelEndSet(proxy, c, 2, 0);
  HostApi.fxKeyEditEnd(0, proxy, 0);
}
