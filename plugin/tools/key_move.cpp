/*
 * Transfers keyframes from one object to another across the scene range. key_move_copy steps
 * through whole frames, asks key_probe for the source's key at each one, copies the channels that
 * key includes and then deletes it. The source's frame-0 position is read before any key is
 * removed, because it is both the offset for the copies and the value written back at the end.
 */
#include "key_move.h"

#include <cmath>

#include "../frame/host_api.h"
#include "../walk/channels.h"

namespace {

/* Curve type of a key whose channel holds the value of the key before it. */
constexpr int32_t FlatCurve = 2;

}  // namespace

int32_t key_probe(kv_obj object, double frame) {
  int32_t key = -1;
  // The question is asked by creating a key: answer 2 is taken as one already there, 1 as one just
  // made, anything else as none.
  int32_t answer = HostApi.fxKeyCreate(object, frame, &key, 0);
  if (answer == 2) return key;
  if (answer == 1) HostApi.fxKeyDelete(object, key, 0);
  return -1;
}

void key_move_copy(kv_obj source, kv_obj destination) {
  double first = 0.0, last = 0.0;
  HostApi.fxFrameRangeGet(&first, &last);
  double base[3] = {};
  for (int32_t c = SelectorPosX; c <= SelectorPosZ; ++c)
    HostApi.fxChannelsGet(source, c, 0.0, &base[c], ChannelFlagsSetup);

  double last_copied[SelectorBank + 1] = {};
  bool carried[SelectorBank + 1] = {};
  /* A range that is not finite, or so large that a frame step is lost, would never end. */
  if (std::isfinite(first) && std::isfinite(last)) {
    // The added 1.0 keeps the last frame in: a range of 0 to 10 visits frames 0 through 10.
    for (double frame = first; frame < last + 1.0 && frame + 1.0 != frame; frame += 1.0) {
      int32_t key = key_probe(source, frame);
      if (key == -1) continue;
      int32_t copy = 0;
      HostApi.fxKeyCreate(destination, frame, &copy, 0);
      int32_t mask = 0;
      HostApi.fxKeyInclusionGet(source, key, &mask, 0);
      uint32_t included = static_cast<uint32_t>(mask);
      int32_t copied_mask = 0;
      for (int32_t c = 0; c <= SelectorBank; ++c) {
        if (!(included & (1u << c))) continue;
        double value = 0.0;
        HostApi.fxKeyChannelsGet(source, key, c, &value, 0);
        // A position of 5 over a base of 3 is stored as 2; channels after SelectorPosZ are copied
        // unchanged.
        if (c <= SelectorPosZ) value -= base[c];
        HostApi.fxKeyChannelsSet(destination, copy, c, &value, 0);
        int32_t curve = 0;
        HostApi.fxKeyCurveGet(source, key, c, &curve, 0);
        // Without carried, a first value of 0 would equal the zeroed last_copied and be flattened
        // with no key before it.
        if (carried[c] && last_copied[c] == value) curve = FlatCurve;
        HostApi.fxKeyCurveSet(destination, copy, c, curve, 0);
        int32_t end = 0;
        HostApi.fxChannelEndGet(source, c, &end, 0);
        HostApi.fxChannelEndSet(destination, c, end, 0);
        copied_mask |= static_cast<int32_t>(1u << c);
        last_copied[c] = value;
        carried[c] = true;
      }
      HostApi.fxKeyInclusionSet(destination, copy, copied_mask, 0);
      // Deleted last, since every read above needs this key index.
      HostApi.fxKeyDelete(source, key, 0);
    }
  }
  for (int32_t c = SelectorPosX; c <= SelectorPosZ; ++c)
    HostApi.fxKeyChannelsSet(source, 0, c, &base[c], 0);
}
