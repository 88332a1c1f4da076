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
#include "stride_count.h"
#include "stride_window.h"

StrideClockVars StrideClock;

namespace {

double instance_channel(kv_obj instance, int32_t channel, double frame) {
  double value = 0.0;
  HostApi.fxChannelsGet(instance, channel, frame, &value, ChannelFlagsFrame);
  return finite_timing(channel, value);
}

/* The path point for the stride count v (at or below 0: the walk's start). */
void path_point(double v, int32_t marker_count, double frame, double out[3]) {
  StrideWindow window;
  stride_window_select(v > 0 ? v : 0, marker_count, frame, &window);
  double phase = v > 0 ? window.phase : 0.0;
  stride_window_path(&window, phase, window.first, window.last, out);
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
  StrideCount count = {0.0, 0.0, 0.0, false};
  if (at_frames > 0) count = stride_count(instance, at_frames, F, s);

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

  /* Each marker after the first two is one step: the walk ends with both
     feet on the last two markers, after (n - 2) / 2 strides, and stands
     there.  Its last step brings down a foot that a place or release shift
     would leave lifted. */
  double end = (marker_count - 2) / 2.0;
  double look = count.ahead - count.total;
  bool ended = count.total >= end;
  if (ended) count.total = end;
  double stand = count.stand;
  double last_step = smoothstep((count.total - (end - 0.5)) / 0.5);
  if (last_step > stand) stand = last_step;
  StrideClock.Stand = stand;
  double ahead_count = ended ? end + look : count.ahead;
  StrideClock.StrideTotal = count.total;
  StrideClock.StrideAhead = ahead_count;

  StrideWindow current;
  stride_window_select(count.total, marker_count, F, &current);
  StrideClock.FirstStride = current.first;
  StrideClock.LastStride = ended;
  double p = (F < 0.01 || at_start) ? 0.0 : current.phase;

  stride_window_path(&current, p, current.first, current.last, StrideClock.MasterPathPoint);
  if (ahead_count <= end) {
    StrideWindow ahead;
    stride_window_select(ahead_count, marker_count, F, &ahead);
    stride_window_path(&ahead, ahead.phase, ahead.first, ahead.last, StrideClock.LookAheadPoint);
  } else {
    /* Past the end the path does not go on: the Master faces the way it
       came in, the point as far ahead as the one as far behind. */
    double behind[3];
    path_point(count.total - look, marker_count, F, behind);
    for (int i = 0; i < 3; ++i)
      StrideClock.LookAheadPoint[i] = 2 * StrideClock.MasterPathPoint[i] - behind[i];
  }
  HostApi.fxChannelsSet(master, SelectorPosition, StrideClock.MasterPathPoint, ChannelFlagsFrame);

  /* The Master faces along its path, or the way its feet's markers walk
     where the path tells none (master_heading); a row of markers that
     tells no way at all (every one on one spot) leaves it facing the path's
     next point. */
  double at[3] = {0, 0, 0};
  HostApi.fxChannelsGet(master, SelectorWorldPosition, F, at, ChannelFlagsFrame);
  const double *ahead_point = StrideClock.LookAheadPoint;
  double path_heading = heading_toward(ahead_point[0] - at[0], ahead_point[1] - at[1], ahead_point[2] - at[2]);
  bool path_moves = ahead_point[0] != at[0] || ahead_point[2] != at[2];
  double heading = 0;
  if (master_heading(&current, p, marker_count, F, path_moves ? &path_heading : nullptr, &heading))
    HostApi.fxChannelsSet(master, SelectorHeading, &heading, ChannelFlagsFrame);
  else
    face_point(master, F);

  place_feet(foot_left, foot_right, &current, p, count.total, place, release, stand);

  if (ModuleState.CycleSteps > 2) return count.total / (ModuleState.CycleSteps / 2);
  return p;
}
