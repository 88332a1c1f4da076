#include "stride_clock.h"

#include <cmath>

#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "foot_placement.h"
#include "master_heading.h"
#include "motion_math.h"
#include "object_motion.h"
#include "stride_window.h"

StrideClockVars StrideClock;

namespace {

double instance_channel(kv_obj instance, int32_t channel, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(instance, channel, frame, &value, ChannelFlagsFrame);
  return finite_timing(channel, value);
}

/* Strides walked up to `frame`: each frame from 2 on adds 2 x speed / A. */
struct StrideCount {
  double total;
  double ahead;
  bool defined; /* false when the counts are not finite */
};

StrideCount count_strides(kv_obj instance, double A, double frame, double s) {
  StrideCount count = {0.0, 0.0, false};
  double last = frame > ClockFrameLimit ? ClockFrameLimit : frame;
  double total = 0.0;
  double t = 2.0;
  do {
    s = instance_channel(instance, SelectorSpeed, t);
    total += ((t / A) * s * 2) / t;
    t += 1;
  } while (last + 2 > t);
  if (s < 0) s = -s;
  double ahead = total + (((t + 1) / A) * s * 2) / (t + 1);
  if (frame < 0.01) {
    total = 0;
    ahead = 0.1;
  }
  if (total == ahead) ahead = total + 0.1;
  count.total = total;
  count.ahead = ahead;
  count.defined = std::isfinite(total) && std::isfinite(ahead);
  return count;
}

}  // namespace

double stride_clock(kv_obj instance, kv_obj master, kv_obj foot_left, kv_obj foot_right,
                    int32_t at_frames, int32_t marker_count) {
  double F = HostApi.fxFrameGet();
  double s = instance_channel(instance, SelectorSpeed, F);
  double place = instance_channel(instance, SelectorPlaceFoot, F);
  double release = instance_channel(instance, SelectorReleaseFoot, F);

  /* Every frame is counted alike, so the walk runs on smoothly through the
     end of each stride at any speed.  A stride takes a positive number of
     frames; 0 (or a negative count from a damaged scene) leaves the counts
     without meaning, so none are made. */
  StrideCount count = {0.0, 0.0, false};
  if (at_frames > 0) count = count_strides(instance, at_frames, F, s);

  /* No stride walked yet (speed 0, or a negative speed that walks back to or
     past the start) and a clock without meaning (ATFrames 0 or less, a speed
     that makes the count infinite or not a number) both read as the start of
     the walk, as at frame 0: the first window at phase 0, the Master between
     the first two markers facing along the path.  Walking back after walking
     forward thus runs down through the strides walked to that pose.  The
     look-ahead is counted with the speed's size, so a walk played backwards
     keeps facing along the path. */
  bool at_start = !count.defined || count.total <= 0;
  if (at_start) {
    count.total = 0;
    count.ahead = 0.1;
  }
  StrideClock.StrideTotal = count.total;
  StrideClock.StrideAhead = count.ahead;

  StrideWindow ahead, current;
  stride_window_select(count.ahead, marker_count, F, &ahead);
  stride_window_select(count.total, marker_count, F, &current);
  StrideClock.FirstStride = current.first;
  StrideClock.LastStride = current.last;
  double pa = ahead.phase;
  double p = (F < 0.01 || at_start) ? 0.0 : current.phase;

  /* At the end of the markers the walk stops just short of the stride's end. */
  bool ended = false;
  if (current.idx >= marker_count - 6) {
    if (p > pa) {
      p = 0.97;
      pa = 1.0;
    }
    if (current.last) {
      p = 0.97;
      pa = 1.0;
      ended = true;
    }
  }

  stride_window_path(&current, p, current.first, current.last, StrideClock.MasterPathPoint);
  stride_window_path(&ahead, pa, ahead.first, ahead.last, StrideClock.LookAheadPoint);
  HostApi.fxChannelsSet(master, SelectorPosition, StrideClock.MasterPathPoint, ChannelFlagsFrame);

  /* The Master faces along its path, or the way its feet's markers walk
     where the path tells none (master_heading); a row of markers that
     tells no way at all (every one on one spot) leaves it facing the path's
     next point. */
  double at[3] = {0, 0, 0};
  HostApi.fxChannelsGet(master, SelectorWorldPosition, F, at, ChannelFlagsFrame);
  const double *look = StrideClock.LookAheadPoint;
  double path_heading = heading_toward(look[0] - at[0], look[1] - at[1], look[2] - at[2]);
  bool path_moves = look[0] != at[0] || look[2] != at[2];
  double heading = 0;
  if (master_heading(&current, p, marker_count, F, path_moves ? &path_heading : nullptr, &heading))
    HostApi.fxChannelsSet(master, SelectorHeading, &heading, ChannelFlagsFrame);
  else
    face_point(master, F);

  place_feet(foot_left, foot_right, &current, p, count.total, place, release);

  if (ModuleState.CycleSteps > 2) {
    if (ended) return 0.97;
    return count.total / (ModuleState.CycleSteps / 2);
  }
  return p;
}
