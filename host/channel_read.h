/* A channel read, from the selector to the values, in one place.

   A read names an object, a selector and a frame.  Three questions answer it:

   1. Which channels: selector_run.  One channel, or the three of a
      position or a rotation; the world position (43) is a world read.
   2. Where the values come from.  At the frame being evaluated, from this
      evaluation's pose (pose_source: what the plug-in wrote or blended, a
      still object's one key, or the motion still to work out at the pose's
      frame).  At any other frame, from the keyed motion: the static values
      without keys, the one key of an object that stands still, else the
      segment of the keys holding the frame, on its curve.
   3. What that costs: plan_read names the way before any work is done.
      The quick path of fxChannelsGet (served.h) plans, then answers what
      needs no work, takes its second path for work on indexed keys, or
      makes the full call (keys to index, a world to multiply out, a
      selector the object lacks).  The full call reads the same way.

   The keyed motion's segments are worked out by one rule (key_slope) and
   one curve (segment_value over hermite_weights), whether a read takes
   them from the packed keys, from a channel's own list of keys, or from
   the cursor that keeps the segment of the last read at another frame
   (the stride clock reads the instance's Speed at every frame in a row). */
#ifndef KVHOST_CHANNEL_READ_H
#define KVHOST_CHANNEL_READ_H

#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host_state.h"

namespace kvh {

/* ---- 1. which channels ---- */

/* Channels first .. first + n - 1 of o that a selector names: n is 1 for
   one channel, 3 for a position or a rotation (none on an object without a
   transform of its own), 0 for any other selector. */
struct ChannelRun {
  int32_t first = 0, n = 0;
};
inline ChannelRun selector_run(const Object &o, int32_t selector) {
  if (static_cast<uint32_t>(selector) < static_cast<uint32_t>(o.count())) return {selector, 1};
  if ((selector == kSelPosition || selector == kSelRotation) && !o.custom) return {selector == kSelPosition ? 0 : 3, 3};
  return {};
}
/* Channels first .. first + n - 1 as bits (channels beyond 31 have none). */
inline uint32_t channel_bits(int32_t first, int32_t n) {
  if (first < 0 || n <= 0 || first >= 32) return 0;
  uint32_t run = n >= 32 ? ~0u : (1u << n) - 1;
  return run << first;
}
inline uint32_t channel_bits(ChannelRun run) { return channel_bits(run.first, run.n); }
inline bool at_calc_frame(const Host::State &s, double t) {
  return s.evaluating && std::fabs(t - s.calc_frame) <= kFrameTolerance;
}
void kept_reads_clear(const Host::State &s);
/* The frame being evaluated, and whether an evaluation runs: every change
   goes through here, so that no cursor or table of whole frames answers for
   the frame being evaluated. */
inline void set_calc_frame(Host::State &s, bool evaluating, double frame) {
  s.evaluating = evaluating;
  s.calc_frame = frame;
  if (!s.cursored.empty()) kept_reads_clear(s);
}

/* ---- 2a. the keyed motion: one segment's curve ---- */

/* The slope at a key: the chord's between its two neighbouring keys, or
   between the key and its one neighbour at the first and last key; 0 when
   the two share a frame. */
inline double key_slope(double lo_frame, double lo_value, double hi_frame, double hi_value) {
  const double span = hi_frame - lo_frame;
  return span > 0 ? (hi_value - lo_value) / span : 0.0;
}

/* The Hermite curve's weights at u (0 at the segment's start, 1 at its
   end): of the start value, the start tangent, the end value, the end
   tangent. */
struct HermiteWeights {
  double u, start, start_tangent, end, end_tangent;
};
inline HermiteWeights hermite_weights(double u) {
  const double u2 = u * u, u3 = u2 * u;
  return {u, 2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, -2 * u3 + 3 * u2, u3 - u2};
}
/* The curve from value a to value b with the tangents ta and tb (each a
   key's slope times the segment's length in frames). */
inline double hermite(const HermiteWeights &w, double a, double ta, double b, double tb) {
  return w.start * a + w.start_tangent * ta + w.end * b + w.end_tangent * tb;
}

/* The segment's value at t, from from to from + length.  A segment of no
   length is its end key's value. */
inline double segment_value(const Segment &g, double t) {
  if (g.length <= 0) return g.b;
  const double u = (t - g.from) / g.length;
  if (g.curve == kCurveStep) return g.a;
  if (g.curve == kCurveLinear) return g.a + (g.b - g.a) * u;
  return hermite(hermite_weights(u), g.a, g.ta, g.b, g.tb);
}

/* The cursor (Object::cursor): the segment of one channel that the last
   read at another frame found, kept with its terms.  It answers for lo <=
   t < hi (nothing while lo >= hi), always strictly inside the channel's
   keys, where no end behaviour applies, and never for the frame being
   evaluated (it is emptied when that frame changes); any change to the keys
   empties it (Object::keys_changed).  So a read it holds is a read of that
   channel's keyed motion, whatever else the plan would ask. */
inline bool cursor_holds(const Object &o, int32_t channel, double t) {
  const SegmentCursor &c = o.cursor;
  return c.channel == channel && t >= c.lo && t < c.hi;
}
/* The same for a spline's segment, the quick path's. */
inline bool cursor_holds_spline(const Object &o, int32_t channel, double t) {
  const SegmentCursor &c = o.cursor;
  return c.spline == channel && t >= c.lo && t < c.hi;
}
/* A held segment's value at t: segment_value's, for a segment known to have a length. */
inline double cursor_spline_value(const SegmentCursor &c, double t) {
  const Segment &g = c.segment;
  return hermite(hermite_weights((t - g.from) / g.length), g.a, g.ta, g.b, g.tb);
}
inline double cursor_value(const SegmentCursor &c, double t) {
  const Segment &g = c.segment;
  const double u = (t - g.from) / g.length;
  if (g.curve == kCurveStep) return g.a;
  if (g.curve == kCurveLinear) return g.a + (g.b - g.a) * u;
  return hermite(hermite_weights(u), g.a, g.ta, g.b, g.tb);
}

/* t as a whole frame w, when it is exactly one (bit for bit: not -0) that
   an int32_t holds. */
inline bool whole_frame(double t, int32_t &w) {
#if defined(__SSE2__)
  w = _mm_cvttsd_si32(_mm_set_sd(t)); /* beyond an int32_t, or not a number: INT32_MIN */
#else
  if (!(t >= -2147483648.0 && t < 2147483648.0)) return false;
  w = static_cast<int32_t>(t);
#endif
  return std::bit_cast<uint64_t>(static_cast<double>(w)) == std::bit_cast<uint64_t>(t);
}
/* Channel ch's keyed value at t from o's table of whole frames, when it
   holds it (the stride clock reads the instance's Speed at every whole frame
   from 2 on, at every evaluation): false when it does not. */
inline bool whole_frame_value(const Object &o, int32_t channel, double t, double &out) {
  const FrameTable &f = o.whole_frames;
  int32_t w;
  if (f.channel != channel || !whole_frame(t, w)) return false;
  const uint32_t i = static_cast<uint32_t>(w) - static_cast<uint32_t>(f.first);
  if (i >= f.count || !f.known[i]) return false;
  out = f.values[i];
  return true;
}

/* The reads at other frames that earlier reads kept, answered into out: a
   whole frame of the table, or a frame of the spline segment the cursor
   holds (plan_read's first two ways, but for the cursor's step and linear
   segments, which it plans too).  False when neither holds the read. */
inline bool kept_read(const Object &o, int32_t selector, double frame, double &out) {
  if (whole_frame_value(o, selector, frame, out)) [[likely]]
    return true;
  if (!cursor_holds_spline(o, selector, frame)) return false;
  out = cursor_spline_value(o.cursor, frame);
  return true;
}

/* The keyed value of channel ch at frame t (channels.cpp keeps the keys,
   channel_read.cpp reads them). */
double channel_at_keyed(const Object &o, int32_t ch, double t);
void index_keys(const Object &o);
/* The packed keys and the per-channel key lists brought up to date. */
inline void keys_ready(const Object &o) {
  if (!o.indexed) index_keys(o);
}
/* The keyed value of channel ch at frame t.  An object with one key that
   holds the channel has that value at every frame: the common case of a
   marker or a setting, answered here without a search. */
inline double channel_at(const Object &o, int32_t ch, double t) {
  if (o.indexed && o.key_frames.size() == 1 && ch >= 0 && ch < 32 && ((o.full_channels >> ch) & 1u) &&
      static_cast<size_t>(ch) < o.key_values.size())
    return o.key_values[static_cast<size_t>(ch)];
  return channel_at_keyed(o, ch, t);
}
/* channel_at's answer, through the cursor: a read strictly inside the
   channel's keys keeps its segment there for the next read, trying the
   segment after the kept one before any search, and a read at a whole frame
   keeps its value in the table of whole frames of a channel read in a row.
   Once the keys are indexed nothing allocates but such a table, and a
   failed allocation only leaves it unmade. */
double keyed_read(const Host::State &s, const Object &o, int32_t ch, double t);
std::vector<double> motion_at(const Object &o, double t);
void motion_into(const Object &o, double t, std::vector<double> &values); /* same, into values */
/* Channels first .. first + n - 1 of the motion at t, into out[0 .. n). */
void motion_range_into(const Object &o, double t, int32_t first, int32_t n, double *out);
/* The same for channels every key of o holds, more than one, at a t
   strictly inside its keys (no end behaviour applies): false, and out
   untouched, for any other read. */
bool motion_inside_into(const Object &o, double t, int32_t first, int32_t n, double *out);

/* ---- 2b. this evaluation's pose ---- */

/* Where channels `want` of o's pose are in this evaluation: all in the pose
   (written, blended or worked out already); those not in it (`missing`)
   still the one key of an object that stands still, to read there; or
   still to work out from the keyed motion at the pose's frame (pose_t: the
   evaluation's, or a cycle's frame after CycleParam). */
enum class PoseSource : uint8_t { Pose, Key, Motion };
inline PoseSource pose_source(const Host::State &s, const Object &o, uint32_t want, uint32_t &missing) {
  missing = o.pose_epoch == s.pose_epoch ? want & ~o.pose_known : want;
  if (missing == 0) return PoseSource::Pose;
  return o.indexed && o.still ? PoseSource::Key : PoseSource::Motion;
}
/* This evaluation's pose of o begun: on its first touch nothing is known of it yet. */
inline void pose_begin(const Host::State &s, const Object &o) {
  if (o.pose_epoch == s.pose_epoch) return;
  o.pose_epoch = s.pose_epoch;
  o.pose_t = s.pose_time;
  o.pose_known = 0;
}
const double *pose_read_computed(const Host::State &s, const Object &o, int32_t first, int32_t n);
double *pose_channels_computed(const Host::State &s, const Object &o, int32_t first, int32_t n);
/* Channels first .. first + n - 1 of the pose, to read: in the pose, or in
   the one key of an object that stands still. */
inline const double *pose_read(const Host::State &s, const Object &o, int32_t first, int32_t n) {
  uint32_t missing;
  const uint32_t want = channel_bits(first, n);
  switch (pose_source(s, o, want, missing)) {
    case PoseSource::Pose:
      return o.pose_values.data();
    case PoseSource::Key:
      if (missing == want) return o.key_values.data();
      break;
    default:
      break;
  }
  return pose_read_computed(s, o, first, n);
}
/* The pose with channels first .. first + n - 1 known (the others may not be), to change. */
inline double *pose_channels(const Host::State &s, const Object &o, int32_t first, int32_t n) {
  uint32_t missing;
  if (pose_source(s, o, channel_bits(first, n), missing) == PoseSource::Pose) return o.pose_values.data();
  return pose_channels_computed(s, o, first, n);
}
/* The whole pose of o, from now on in this evaluation, the motion at t
   (CycleParam of the whole motion): worked out as it is read. */
inline void pose_from_motion_at(const Host::State &s, const Object &o, double t) {
  o.pose_epoch = s.pose_epoch;
  o.pose_known = 0;
  o.pose_t = t;
}
/* Channels first .. first + n - 1 of the pose, about to be written without being read. */
inline double *pose_written(const Host::State &s, const Object &o, int32_t first, int32_t n) {
  pose_begin(s, o);
  o.pose_known |= channel_bits(first, n);
  return o.pose_values.data();
}
EvalVector<double> &pose_of(const Host::State &s, const Object &o);

/* ---- 3. the plan ---- */

/* The ways a read can go, cheapest first. */
enum class ReadWay : uint8_t {
  Copy,    /* the values lie at from[first ..]: the pose, a still object's one key, the static values */
  Table,   /* one channel at another frame, a whole frame its table holds */
  Cursor,  /* one channel at another frame, in the segment the cursor keeps */
  World,   /* the world position cached in this evaluation */
  Work,    /* work on indexed keys, with nothing to allocate: fxChannelsGet's second path */
  Full,    /* the full call */
};
struct ReadPlan {
  ReadWay way;
  ChannelRun run;
  const double *from = nullptr;
  double value = 0; /* Table's */
};
/* How fxChannelsGet(o, selector, frame) reads, worked out without touching
   anything.  parent_of(o): o's parent object, or null (only a world read
   asks). */
template <class ParentOf>
inline ReadPlan plan_read(const Host::State &s, const Object &o, const ParentOf &parent_of, int32_t selector,
                          double frame) {
  /* reads of the keyed motion, kept (they never hold the frame being evaluated) */
  if (double v; whole_frame_value(o, selector, frame, v)) [[likely]]
    return {ReadWay::Table, {selector, 1}, nullptr, v};
  if (cursor_holds(o, selector, frame)) return {ReadWay::Cursor, {selector, 1}};
  const ChannelRun run = selector_run(o, selector);
  const bool now = at_calc_frame(s, frame);
  if (run.n == 0) {
    if (selector != kSelWorld || !now) return {ReadWay::Full, run};
    if (o.world_epoch == s.world_epoch) return {ReadWay::World, run};
    /* a still object below a cached world (or at the root): one product */
    const Object *parent = o.parent ? parent_of(o) : nullptr;
    const bool below_cached = o.parent == 0 || (parent && parent->world_epoch == s.world_epoch);
    return {o.indexed && o.still && below_cached ? ReadWay::Work : ReadWay::Full, run};
  }
  if (!now) {
    if (!o.indexed) return {ReadWay::Full, run};
    if (o.still) return {ReadWay::Copy, run, o.key_values.data()};
    if (o.key_frames.empty()) return {ReadWay::Copy, run, o.statics.data()};
    return {ReadWay::Work, run};
  }
  uint32_t missing;
  const uint32_t want = channel_bits(run);
  switch (pose_source(s, o, want, missing)) {
    case PoseSource::Pose:
      return {ReadWay::Copy, run, o.pose_values.data()};
    case PoseSource::Key:
      if (missing == want) return {ReadWay::Copy, run, o.key_values.data()};
      break;
    default:
      break;
  }
  return {o.indexed ? ReadWay::Work : ReadWay::Full, run};
}
/* The values of a planned read that needs no work, into values: false,
   with nothing written, for a plan of work. */
inline bool read_planned(const Object &o, const ReadPlan &p, double frame, double *values) {
  switch (p.way) {
    case ReadWay::Copy:
      values[0] = p.from[p.run.first];
      if (p.run.n != 1) {
        values[1] = p.from[p.run.first + 1];
        values[2] = p.from[p.run.first + 2];
      }
      return true;
    case ReadWay::Table:
      values[0] = p.value;
      return true;
    case ReadWay::Cursor:
      values[0] = cursor_value(o.cursor, frame);
      return true;
    case ReadWay::World: {
      const Mat4 &w = o.world_is_product ? o.product : o.world;
      for (int i = 0; i < 3; ++i) values[i] = w.m[i][3];
      return true;
    }
    default:
      return false;
  }
}
/* The work of a read planned as Work, or of one planned Full (but a world
   read's) once o's keys are indexed: nothing allocates or throws.  parent:
   o's parent object, for a world read.  0 when a world read cannot be
   answered so. */
int32_t read_work(const Host::State &s, const Object &o, const Object *parent, const ReadPlan &p, double frame,
                  double *values);

}  // namespace kvh

#endif
