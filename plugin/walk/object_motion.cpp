/*
 * Answers questions of scene order and world position by asking the host afresh on each call, so
 * results follow the scene as it stands at that moment. The marker list is walked with
 * hierarchy_successor and the rig solver measures its stride with object_distance. face_point also
 * reads the shared StrideClock.LookAheadPoint, which has to be set before it runs.
 */
#include "object_motion.h"

#include <cmath>

#include "../frame/host_api.h"
#include "channels.h"
#include "motion_math.h"
#include "stride_clock.h"

kv_obj hierarchy_successor(kv_obj object) {
  if (object == 0) return HostApi.fxObjectFirst(0);
  kv_obj child = HostApi.fxObjectChild(object, 0);
  if (child != 0) return child;
  kv_obj sibling = HostApi.fxObjectNext(object, 0);
  if (sibling != 0) return sibling;
  for (kv_obj parent = HostApi.fxObjectParent(object, 0); parent != 0;
       parent = HostApi.fxObjectParent(parent, 0)) {
    kv_obj uncle = HostApi.fxObjectNext(parent, 0);
    if (uncle != 0) return uncle;
  }
  // The end of the scene and the request for its first object are both 0, so a loop has to stop
  // here or it starts over.
  return 0;
}

double object_distance(kv_obj a, kv_obj b) {
  double pa[3] = {0, 0, 0};
  double pb[3] = {0, 0, 0};
  HostApi.fxChannelsGet(a, SelectorWorldPosition, HostApi.fxFrameCalcGet(), pa, ChannelFlagsFrame);
  HostApi.fxChannelsGet(b, SelectorWorldPosition, HostApi.fxFrameCalcGet(), pb, ChannelFlagsFrame);
  double dx = pa[0] - pb[0];
  double dy = pa[1] - pb[1];
  double dz = pa[2] - pb[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int face_point(kv_obj object, double time) {
  double p[3] = {0, 0, 0};
  HostApi.fxChannelsGet(object, SelectorWorldPosition, time, p, ChannelFlagsFrame);
  const double *look = StrideClock.LookAheadPoint;
  double heading = heading_toward(look[0] - p[0], look[1] - p[1], look[2] - p[2]);
  HostApi.fxChannelsSet(object, SelectorHeading, &heading, ChannelFlagsFrame);
  return 1;
}
