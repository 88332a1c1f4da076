#include "stride_count.h"

#include <cmath>

#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"
#include "motion_math.h"

/* Each frame from 2 on adds 2 x speed / A strides.  Where the speed stands
   still (a stop), both feet should be down: the walk's count must then sit
   on a whole step (a multiple of 0.5, where the fades put both feet on
   their markers).  So the last stride of count before each stop is
   stretched or shrunk, smoothly, onto the whole step nearest to where the
   speed would have left it; the walk arrives there as the speed reaches 0,
   and every later frame is offset by the same amount.  A stop is a frame at
   which the speed stands still after walking; the count finds the coming
   one by reading on past the frame for up to one stride of count (bounded
   by StopLookAheadLimit frames), so every frame is counted alike and
   scrubbing gives what playing gives. */

namespace {

double speed_at(kv_obj instance, double t) {
  double value = 0.0;
  HostApi.fxChannelsGet(instance, SelectorSpeed, t, &value, ChannelFlagsFrame);
  return finite_timing(SelectorSpeed, value);
}

bool stands_still(double speed) { return std::fabs(speed) < StandSpeed; }

double step_of(double A, double t, double speed) { return ((t / A) * speed * 2) / t; }

/* The whole step nearest to a count; halfway goes the way the walk went. */
double nearest_step(double count, double direction) {
  double halves = 2 * count;
  double below = std::floor(halves);
  double rest = halves - below;
  bool up = rest > 0.5 || (rest == 0.5 && direction >= 0);
  return (up ? below + 1 : below) / 2;
}

/* The stretch of the walk before one stop: raw counts from `from` to `to`
   (the stop) become from + offset to the whole step `to` + offset + shift. */
struct Approach {
  double from, to, shift;
  bool from_rest; /* the walk set off from a stand within its last stride */
};

Approach approach_to(double stop, double offset, double segment_start, double direction) {
  Approach a;
  a.to = stop;
  double walked = stop - segment_start;
  a.from_rest = std::fabs(walked) <= 1;
  a.from = a.from_rest ? segment_start : (walked > 0 ? stop - 1 : stop + 1);
  a.shift = nearest_step(stop + offset, direction) - (stop + offset);
  return a;
}

/* How far into the approach the raw count `v` is, eased (0 before, 1 at the
   stop).  From a stand the stretch is even; mid-walk it eases in, so the
   pace changes without a jolt. */
double approach_part(const Approach &a, double v) {
  if (a.to == a.from) return 1;
  double u = clamp((v - a.from) / (a.to - a.from), 0, 1);
  return a.from_rest ? u : smoothstep(u);
}

/* Reads on from frame t for the first stop within one stride of count of
   `raw`, counting as the walk would. */
bool coming_stop(kv_obj instance, double A, double t, double raw, double offset,
                 double segment_start, double direction, Approach *stop) {
  double v = raw;
  for (double u = t; u - t < StopLookAheadLimit && std::fabs(v - raw) < 1 - 1e-9 && std::isfinite(v);
       u += 1) {
    double speed = speed_at(instance, u);
    if (stands_still(speed)) {
      *stop = approach_to(v, offset, segment_start, direction);
      return true;
    }
    v += step_of(A, u, speed);
    direction = speed;
  }
  return false;
}

}  // namespace

StrideCount stride_count(kv_obj instance, double A, double frame, double s) {
  StrideCount count = {0.0, 0.0, 0.0, false};
  double last = frame > ClockFrameLimit ? ClockFrameLimit : frame;
  double raw = 0.0;             /* the count as the speed alone gives it */
  double offset = 0.0;          /* what the stops so far added to it */
  double segment_start = 0.0;   /* raw count where the walk last set off */
  bool after_stop = false;      /* it set off from a stop, not from the start */
  double direction = 0.0;
  bool still = false;
  double t = 2.0;
  do {
    s = speed_at(instance, t);
    if (stands_still(s)) {
      if (!still) offset += approach_to(raw, offset, segment_start, direction).shift;
      still = true;
    } else {
      if (still) {
        segment_start = raw;
        after_stop = true;
      }
      still = false;
      /* a speed that is not a number walks on and leaves the count undefined */
      raw += step_of(A, t, s);
      direction = s;
    }
    t += 1;
  } while (last + 2 > t);

  double total = raw + offset;
  double ahead;
  if (still) {
    ahead = total;
    count.stand = 1;
  } else {
    /* The look-ahead is along the path, also for a walk going backward. */
    double step = std::fabs(step_of(A, t + 1, s));
    ahead = total + step;
    Approach stop;
    if (coming_stop(instance, A, t, raw, offset, segment_start, direction, &stop)) {
      double ahead_raw = raw + (direction < 0 ? -step : step);
      double bent = raw + offset + stop.shift * approach_part(stop, raw);
      double bent_ahead = ahead_raw + offset + stop.shift * approach_part(stop, ahead_raw);
      total = bent;
      ahead = total + std::fabs(bent_ahead - total);
      count.stand = approach_part(stop, raw);
    }
    /* Setting off again, shifts that lift a foot come back over one step. */
    if (after_stop) {
      double leaving = 1 - smoothstep(std::fabs(raw - segment_start) / 0.5);
      if (leaving > count.stand) count.stand = leaving;
    }
  }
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
