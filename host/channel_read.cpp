/* Channel reads (see channel_read.h): the keys packed for reading, their
   segments, this evaluation's pose, and fxChannelsGet with its quick path. */
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "host_state.h"
#include "served.h"

namespace kvh {

/* ---- the keys packed for reading ---- */

static bool includes(const Key &k, int32_t ch) {
  return ch >= 32 || ((static_cast<uint32_t>(k.mask) >> ch) & 1u);
}

/* One key as the reads see it: in the object's packed copy of its keys. */
struct KeyView {
  double frame;
  const double *values;
  const int32_t *curves;
};

/* Builds the packed keys and the per-channel key lists (see Object::channel_keys).
   Keys let go are packed already. */
void index_keys(const Object &o) {
  if (o.keys_packed) {
    o.indexed = true;
    return;
  }
  const int32_t n = o.count();
  const size_t width = static_cast<size_t>(n);
  /* Packed here, then kept (key_store.h): shared with every object whose keys pack the same. */
  static thread_local std::vector<double> frames, values, spline;
  static thread_local std::vector<int32_t> curves, masks;
  static thread_local std::vector<KeyHead> heads;
  frames.resize(o.key_list.size());
  values.assign(o.key_list.size() * width, 0.0);
  curves.assign(o.key_list.size() * width, kCurveSpline);
  masks.resize(o.key_list.size());
  for (size_t k = 0; k < o.key_list.size(); ++k) {
    const Key &key = o.key_list[k];
    frames[k] = key.frame;
    std::copy_n(key.values.begin(), std::min(width, key.values.size()), values.begin() + k * width);
    std::copy_n(key.curves.begin(), std::min(width, key.curves.size()), curves.begin() + k * width);
    masks[k] = key.mask;
  }
  o.full_channels = 0;
  o.channel_keys.assign(static_cast<size_t>(n), {});
  o.still = false;
  o.keys_sorted = true;
  o.cursor = {};
  for (size_t k = 1; k < o.key_list.size(); ++k)
    if (o.key_list[k].frame < o.key_list[k - 1].frame) o.keys_sorted = false;
  for (int32_t ch = 0; ch < n; ++ch) {
    std::vector<int32_t> &list = o.channel_keys[static_cast<size_t>(ch)];
    list.clear();
    bool full = true;
    for (const Key &k : o.key_list)
      if (!includes(k, ch)) full = false;
    if (full && ch < 32) {
      o.full_channels |= 1u << ch;
      continue;
    }
    for (size_t k = 0; k < o.key_list.size(); ++k)
      if (includes(o.key_list[k], ch)) list.push_back(static_cast<int32_t>(k));
  }
  /* the lists only where a channel has them */
  if (std::all_of(o.channel_keys.begin(), o.channel_keys.end(), [](const std::vector<int32_t> &l) { return l.empty(); }) &&
      (n > 32 || o.full_channels == channel_bits(0, n))) {
    o.channel_keys.clear();
    o.channel_keys.shrink_to_fit();
  }
  /* Each key's value and slope (key_slope) per channel side by side, worked
     out once, and a segment's channels on a line or two.  Each key's head
     holds its frame and which of its channels step or run straight.  The
     pairs run up to the last channel every key includes, the only ones
     read from them, and only for the channels whose value changes from key
     to key: a channel that holds one finite value in every key has slope 0
     everywhere, and its value is read from the first key instead.  A walk's
     proxies turn one or two channels of twenty-four, so a segment's pairs
     lie on a line rather than six. */
  const size_t count = o.key_list.size();
  const size_t pairs = std::min(width, static_cast<size_t>(std::bit_width(o.full_channels)));
  uint32_t varying = 0;
  for (size_t c = 0; c < pairs; ++c) {
    const double first = count ? values[c] : 0.0;
    bool same = std::isfinite(first);
    for (size_t j = 1; same && j < count; ++j)
      same = std::bit_cast<uint64_t>(values[j * width + c]) == std::bit_cast<uint64_t>(first);
    if (!same) varying |= 1u << c;
  }
  const size_t kept = static_cast<size_t>(std::popcount(varying));
  o.spline_varying = varying;
  o.spline_width = static_cast<uint32_t>(kept);
  spline.assign(count * kept * 2, 0.0);
  heads.resize(count);
  for (size_t j = 0; j < count; ++j) {
    const size_t lo = j > 0 ? j - 1 : j, hi = j + 1 < count ? j + 1 : j;
    KeyHead &head = heads[j];
    head = {frames[j], 0, 0};
    size_t slot = 0;
    for (size_t c = 0; c < width; ++c) {
      if (c < pairs && ((varying >> c) & 1u)) {
        double *pair = &spline[(j * kept + slot++) * 2];
        pair[0] = values[j * width + c];
        pair[1] = key_slope(frames[lo], values[lo * width + c], frames[hi], values[hi * width + c]);
      }
      const int32_t curve = curves[j * width + c];
      if (c < 32 && curve == kCurveStep) head.step |= 1u << c;
      if (c < 32 && curve == kCurveLinear) head.linear |= 1u << c;
    }
  }
  const KeyPart parts[kKeyParts] = {{heads.data(), heads.size() * sizeof(KeyHead)},
                                     {spline.data(), spline.size() * sizeof(double)},
                                     {values.data(), values.size() * sizeof(double)},
                                     {frames.data(), frames.size() * sizeof(double)},
                                     {curves.data(), curves.size() * sizeof(int32_t)},
                                     {masks.data(), masks.size() * sizeof(int32_t)}};
  o.key_hold.keep(parts);
  o.key_heads = {static_cast<const KeyHead *>(o.key_hold.part(0)), heads.size()};
  o.key_spline = {static_cast<const double *>(o.key_hold.part(1)), spline.size()};
  o.key_values = {static_cast<const double *>(o.key_hold.part(2)), values.size()};
  o.key_frames = {static_cast<const double *>(o.key_hold.part(3)), frames.size()};
  o.key_curves = {static_cast<const int32_t *>(o.key_hold.part(4)), curves.size()};
  o.key_masks = {static_cast<const int32_t *>(o.key_hold.part(5)), masks.size()};
  const uint32_t all = n > 32 ? 0 : channel_bits(0, n);
  o.still = o.key_list.size() == 1 && all && (o.full_channels & all) == all;
  if (!o.key_frames.empty()) {
    o.key_span[0] = o.key_frames.front();
    o.key_span[1] = o.key_frames.back();
  }
  if (++o.key_generation == 0) o.key_generation = 1;
  o.indexed = true;
}

/* ---- finding a segment ---- */

/* Over the n keys at(0) .. at(n - 1), in frame order: the key that starts
   the segment holding t, strictly between the first key and the last. */
template <class At>
[[gnu::noinline]] static size_t search_segment(const At &at, size_t n, bool sorted, double t) {
  size_t i = 0;
  if (sorted) {
    /* The last key from 1 .. n - 2 at or before t, or key 0. */
    size_t lo = 1, hi = n - 1; /* the first key in [lo, hi) after t */
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (at(mid).frame <= t) lo = mid + 1;
      else hi = mid;
    }
    i = lo - 1;
  } else {
    while (i + 2 < n && at(i + 1).frame <= t) ++i;
  }
  return i;
}

/* search_segment's answer, starting from hint (or null): where the last
   search over these keys ended, kept when it is still the one the search
   would find.  The channels of one object are read at one frame in turn,
   and frames in a row walk the same segment. */
template <class At>
[[gnu::always_inline]] inline static size_t find_segment(const At &at, size_t n, bool sorted, double t,
                                                         uint32_t *hint = nullptr) {
  if (!sorted || !hint) return search_segment(at, n, sorted, t);
  const size_t h = *hint;
  if (h + 2 <= n && (h == 0 || at(h).frame <= t) && (h + 2 == n || at(h + 1).frame > t)) return h;
  const size_t i = search_segment(at, n, sorted, t);
  *hint = static_cast<uint32_t>(i);
  return i;
}

/* ---- the segments ---- */

/* Channel ch's segment from key i over the n keys at(0) .. at(n - 1) that
   hold the channel, with the slopes of its spline from their neighbours. */
template <class At>
static Segment listed_segment(const At &at, size_t n, size_t i, int32_t ch) {
  const KeyView a = at(i), b = at(i + 1);
  const int32_t curve = b.curves[ch]; /* step, linear, or any other value: spline */
  Segment g{a.frame, b.frame - a.frame, a.values[ch], 0.0, b.values[ch], 0.0,
            curve == kCurveStep || curve == kCurveLinear ? curve : kCurveSpline};
  if (g.length > 0 && g.curve == kCurveSpline) {
    auto slope = [&](size_t j) {
      const KeyView lo = at(j > 0 ? j - 1 : j), hi = at(j + 1 < n ? j + 1 : j);
      return key_slope(lo.frame, lo.values[ch], hi.frame, hi.values[ch]);
    };
    g.ta = slope(i) * g.length;
    g.tb = slope(i + 1) * g.length;
  }
  return g;
}

/* The varying channels below c: their value-slope pairs come before c's in
   a key's (a few, counted bit by bit rather than by a popcount call). */
static size_t pair_slot(uint32_t varying, int32_t c) {
  size_t slot = 0;
  for (uint32_t below = varying & ((1u << c) - 1); below; below &= below - 1) ++slot;
  return slot;
}

/* Channel c's segment from key i of the keys packed for reading (a channel
   every key holds, below 32): its values and slopes from the key's
   value-slope pairs, or the first key's value with slope 0 for a channel
   that never changes. */
static Segment packed_segment(const Object &o, size_t i, int32_t c) {
  const KeyHead &a = o.key_heads[i], &b = o.key_heads[i + 1];
  Segment g;
  g.from = a.frame;
  g.length = b.frame - a.frame;
  double a1 = 0.0, b1 = 0.0;
  if ((o.spline_varying >> c) & 1u) {
    const size_t w = o.spline_width;
    const double *pa = o.key_spline.data() + (i * w + pair_slot(o.spline_varying, c)) * 2, *pb = pa + w * 2;
    g.a = pa[0], a1 = pa[1], g.b = pb[0], b1 = pb[1];
  } else {
    g.a = g.b = o.key_values[static_cast<size_t>(c)];
  }
  g.ta = a1 * g.length;
  g.tb = b1 * g.length;
  g.curve = (b.step >> c) & 1u ? kCurveStep : (b.linear >> c) & 1u ? kCurveLinear : kCurveSpline;
  return g;
}

/* The Hermite weights at t in a segment from frame `from` to `to`.  The
   proxies of a walk, keyed at the same frames and read at one cycle
   parameter, share them: the last ones are kept, so the division and the
   polynomial are worked out once for all of them.  Compared bit for bit,
   so kept weights are exactly the ones worked out anew. */
struct KeptWeights {
  uint64_t t, from, to;
  HermiteWeights w;
};
static KeptWeights last_weights = {~0ull, ~0ull, ~0ull, {0, 0, 0, 0, 0}};

static const HermiteWeights &segment_weights(double t, double from, double to) {
  KeptWeights &k = last_weights;
  const uint64_t bt = std::bit_cast<uint64_t>(t), bf = std::bit_cast<uint64_t>(from),
                 bto = std::bit_cast<uint64_t>(to);
  if (bt == k.t && bf == k.from && bto == k.to) [[likely]]
    return k.w;
  k = {bt, bf, bto, hermite_weights((t - from) / (to - from))};
  return k.w;
}

/* Channels first .. first + count - 1 at t in the segment from key i, into
   values[0 .. count): packed_segment's values for each channel, read over
   the keys' heads and value-slope pairs with what the channels share worked
   out once (channels below 32). */
[[gnu::always_inline]] inline static void segment_sloped(const Object &o, size_t i, double t, int32_t first,
                                                         int32_t count, double *values) {
  const KeyHead *heads = o.key_heads.data();
  const size_t w = o.spline_width;
  const uint32_t varying = o.spline_varying;
  const double *fixed = o.key_values.data();
  const double *ra = o.key_spline.data() + i * w * 2, *rb = ra + w * 2;
  const KeyHead &a = heads[i], &b = heads[i + 1];
  size_t slot = pair_slot(varying, first);
  double h = b.frame - a.frame;
  if (h <= 0) {
    for (int32_t c = first; c < first + count; ++c)
      values[c - first] = (varying >> c) & 1u ? rb[slot++ * 2] : fixed[c];
    return;
  }
  const HermiteWeights &k = segment_weights(t, a.frame, b.frame);
  const uint32_t bits = channel_bits(first, count);
  if (count == 3 && (varying & bits) == bits && ((b.step | b.linear) & bits) == 0) { /* a turning position or rotation */
    const double *pa = ra + slot * 2, *pb = rb + slot * 2;
    values[0] = hermite(k, pa[0], pa[1] * h, pb[0], pb[1] * h);
    values[1] = hermite(k, pa[2], pa[3] * h, pb[2], pb[3] * h);
    values[2] = hermite(k, pa[4], pa[5] * h, pb[4], pb[5] * h);
    return;
  }
  for (int32_t c = first; c < first + count; ++c) {
    double a0, a1, b0, b1; /* the value and slope at each end */
    if ((varying >> c) & 1u) {
      const double *pa = ra + slot * 2, *pb = rb + slot * 2;
      a0 = pa[0], a1 = pa[1], b0 = pb[0], b1 = pb[1];
      ++slot;
    } else {
      a0 = b0 = fixed[c];
      a1 = b1 = 0.0;
    }
    double &out = values[c - first];
    if ((b.step >> c) & 1u) out = a0;
    else if ((b.linear >> c) & 1u) out = a0 + (b0 - a0) * k.u;
    else out = hermite(k, a0, a1 * h, b0, b1 * h);
  }
}

/* ---- the keyed motion ---- */

/* hint: where the last search over these keys ended, or null.  seg(i, t):
   the channel at t in the segment from key i. */
template <class At, class Seg>
static double keyed_value(const Object &o, const At &at, size_t n, int32_t ch, double t, uint32_t *hint,
                          const Seg &seg) {
  if (n == 0) return o.statics[ch];
  if (n == 1) return at(0).values[ch];
  double first = at(0).frame, last = at(n - 1).frame, span = last - first;
  if (t < first || t > last) {
    switch (o.ends[ch]) {
      case kEndReset:
        if (t > last) return 0.0;
        break;
      case kEndRepeat:
        if (span > 0 && std::isfinite(t)) {
          double m = std::fmod(t - first, span);
          if (m < 0) m += span;
          t = first + m;
        }
        break;
      default:
        break;
    }
  }
  if (t <= at(0).frame) return at(0).values[ch];
  if (t >= at(n - 1).frame) return at(n - 1).values[ch];
  return seg(find_segment(at, n, o.keys_sorted, t, hint), t);
}

/* channel_at_keyed for any read but a spline channel's strictly inside its keys. */
[[gnu::noinline]] static double channel_at_any(const Object &o, int32_t ch, double t) {
  if (!o.indexed) index_keys(o);
  const double *f = o.key_frames.data(), *v = o.key_values.data();
  const int32_t *c = o.key_curves.data();
  const size_t w = static_cast<size_t>(o.count());
  if (ch < 32 && (o.full_channels >> ch) & 1u) {
    const KeyHead *heads = o.key_heads.data();
    const size_t n = o.key_frames.size();
    auto at = [=](size_t i) { return KeyView{heads[i].frame, v + i * w, nullptr}; };
    auto seg = [&](size_t i, double at_t) {
      double out;
      segment_sloped(o, i, at_t, ch, 1, &out);
      return out;
    };
    return keyed_value(o, at, n, ch, t, &o.segment_hint, seg);
  }
  const std::vector<int32_t> &list = o.channel_keys[static_cast<size_t>(ch)];
  const int32_t *idx = list.data();
  auto at = [=](size_t i) {
    const size_t k = static_cast<size_t>(idx[i]);
    return KeyView{f[k], v + k * w, c + k * w};
  };
  return keyed_value(o, at, list.size(), ch, t, nullptr,
                     [&](size_t i, double at_t) { return segment_value(listed_segment(at, list.size(), i, ch), at_t); });
}

double channel_at_keyed(const Object &o, int32_t ch, double t) {
  if (ch < 0 || ch >= o.count()) return 0;
  /* Strictly inside the keys, as a cycle's parameter most often is, a
     channel every key holds has no end behaviour to apply and no end key to
     answer: one segment of its value-slope pairs. */
  const size_t n = o.key_frames.size();
  if (o.indexed && ch < 32 && ((o.full_channels >> ch) & 1u) && n >= 2 && t > o.key_span[0] && t < o.key_span[1]) {
    const KeyHead *heads = o.key_heads.data();
    auto frame_at = [=](size_t i) { return KeyView{heads[i].frame, nullptr, nullptr}; };
    double out;
    segment_sloped(o, find_segment(frame_at, n, o.keys_sorted, t, &o.segment_hint), t, ch, 1, &out);
    return out;
  }
  return channel_at_any(o, ch, t);
}

/* ---- reads at other frames, kept ---- */

/* The tables of whole frames are held to a few frames each, and to a budget
   for all of them: a scene of many long-keyed objects read at other frames
   then goes without tables rather than without memory. */
constexpr uint32_t kTableFrames = 1u << 16;
constexpr size_t kTableBudget = size_t{64} << 20;
static std::atomic<size_t> table_bytes{0};
constexpr size_t kTableEntry = sizeof(double) + sizeof(uint8_t);

void FrameTable::release() {
  if (values) table_bytes -= count * kTableEntry;
  delete[] values;
  delete[] known;
  values = nullptr;
  known = nullptr;
  channel = -1;
  count = 0;
}

/* A table for channel ch of whole frames from `first` to `last`, if it fits
   the bounds: false, with none made, when it does not. */
static bool table_make(FrameTable &f, int32_t ch, double first, double last) {
  f.release();
  if (!(first >= -2147483648.0 && last <= 2147483647.0 && last >= first)) return false;
  const double frames = last - first + 1;
  if (frames > kTableFrames || table_bytes + frames * kTableEntry > kTableBudget) return false;
  const uint32_t count = static_cast<uint32_t>(frames);
  f.values = new (std::nothrow) double[count];
  f.known = new (std::nothrow) uint8_t[count]();
  if (!f.values || !f.known) {
    delete[] f.values;
    delete[] f.known;
    f.values = nullptr;
    f.known = nullptr;
    return false;
  }
  table_bytes += count * kTableEntry;
  f.channel = ch;
  f.first = static_cast<int32_t>(first);
  f.count = count;
  return true;
}

/* The whole frames of channel ch's segment the cursor holds, from lo up to
   (not with) hi, into o's table of whole frames: made for ch when the read
   before was of ch too (reads in a row: reads of channels in turn never make
   one), over the whole frames strictly between the channel's first key and
   its last.  Never the frame being evaluated, whose reads are the pose's. */
static void table_fill(const Host::State &s, const Object &o, int32_t ch, double lo, double hi, bool in_a_row,
                       double first_key, double last_key) {
  FrameTable &f = o.whole_frames;
  if (f.channel != ch && !(in_a_row && table_make(f, ch, std::floor(first_key) + 1, std::ceil(last_key) - 1)))
    return;
  const Segment &g = o.cursor.segment;
  for (double w = std::ceil(lo); w < hi; w += 1) {
    const uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(w)) - static_cast<uint32_t>(f.first);
    if (i >= f.count || f.known[i] || at_calc_frame(s, w)) continue;
    f.values[i] = segment_value(g, w);
    f.known[i] = 1;
  }
}

double keyed_read(const Host::State &s, const Object &o, int32_t ch, double t) {
  keys_ready(o);
  if (ch < 0 || ch >= o.count() || !o.keys_sorted) return channel_at(o, ch, t);
  const bool packed = ch < 32 && ((o.full_channels >> ch) & 1u);
  const std::vector<int32_t> *list = packed ? nullptr : &o.channel_keys[static_cast<size_t>(ch)];
  const size_t n = packed ? o.key_frames.size() : list->size();
  const double *frames = o.key_frames.data();
  auto frame = [&](size_t i) { return frames[packed ? i : static_cast<size_t>((*list)[i])]; };
  /* at the keys or beyond them: an end key's value or an end behaviour */
  if (n < 2 || !(t > frame(0) && t < frame(n - 1))) return channel_at(o, ch, t);
  /* The segment holding t, as search_segment finds it: the kept one or
     the one after it (frames read in a row), else a search.  From key k it
     holds the frames from key k's (any after the first key's for k = 0) up
     to the next key's. */
  SegmentCursor &c = o.cursor;
  const bool in_a_row = c.channel == ch;
  auto holds = [&](size_t k) { return (k == 0 || frame(k) <= t) && t < frame(k + 1); };
  size_t i;
  if (c.channel == ch && c.index + 1 < n && holds(c.index)) {
    i = c.index;
  } else if (c.channel == ch && c.index + 2 < n && holds(c.index + 1)) {
    i = c.index + 1;
  } else {
    auto at = [&](size_t k) { return KeyView{frame(k), nullptr, nullptr}; };
    i = search_segment(at, n, true, t);
  }
  if (packed) {
    c.segment = packed_segment(o, i, ch);
  } else {
    const double *v = o.key_values.data();
    const int32_t *curves = o.key_curves.data();
    const size_t w = static_cast<size_t>(o.count());
    auto at = [&](size_t k) {
      const size_t key = static_cast<size_t>((*list)[k]);
      return KeyView{frames[key], v + key * w, curves + key * w};
    };
    c.segment = listed_segment(at, n, i, ch);
  }
  c.channel = ch;
  c.spline = c.segment.curve == kCurveSpline ? ch : -1;
  c.index = static_cast<uint32_t>(i);
  /* from key i's frame on, strictly after the first key's */
  const double lo = frame(i) > frame(0) ? frame(i) : std::nextafter(frame(0), std::numeric_limits<double>::infinity());
  const double hi = frame(i + 1);
  table_fill(s, o, ch, lo, hi, in_a_row, frame(0), frame(n - 1));
  c.lo = lo;
  c.hi = hi;
  if (!o.cursor_listed) {
    o.cursor_listed = true;
    s.cursored.push_back(o.handle);
  }
  if (s.evaluating) {
    /* Kept clear of the frame being evaluated (whose reads are the pose's)
       by twice the frames' tolerance, on the side of t: t - calc_frame is
       exact for frames that close (a difference of doubles within a factor
       of two of each other), so no frame it holds is within the tolerance.
       Frames so large that their spacing nears the tolerance are not kept. */
    const double calc = s.calc_frame, guard = 2 * kFrameTolerance;
    if (!(std::fabs(calc) < 1e9)) c.hi = c.lo;
    else if (t < calc) c.hi = std::min(c.hi, calc - guard);
    else c.lo = std::max(c.lo, calc + guard);
  }
  return segment_value(c.segment, t);
}

std::vector<double> motion_at(const Object &o, double t) {
  std::vector<double> v;
  motion_into(o, t, v);
  return v;
}

void motion_into(const Object &o, double t, std::vector<double> &values) {
  values.resize(static_cast<size_t>(o.count()));
  motion_range_into(o, t, 0, o.count(), values.data());
}

void motion_range_into(const Object &o, double t, int32_t first, int32_t count, double *values) {
  if (count <= 0) return;
  if (!o.indexed) index_keys(o);
  const uint32_t range = first + count > 32 ? 0 : channel_bits(first, count);
  const size_t n = o.key_frames.size();
  if (range && (o.full_channels & range) == range && n > 0) {
    /* Every key includes these channels: inside the keyed range they share one segment. */
    const double *f = o.key_frames.data(), *v = o.key_values.data();
    const size_t w = static_cast<size_t>(o.count());
    const KeyHead *heads = o.key_heads.data();
    auto at = [=](size_t i) { return KeyView{heads[i].frame, nullptr, nullptr}; };
    if (n == 1 || t == f[0]) {
      for (int32_t c = 0; c < count; ++c) values[c] = v[first + c];
      return;
    }
    if (t == f[n - 1]) {
      for (int32_t c = 0; c < count; ++c) values[c] = v[(n - 1) * w + first + c];
      return;
    }
    if (t > f[0] && t < f[n - 1]) {
      segment_sloped(o, find_segment(at, n, o.keys_sorted, t, &o.segment_hint), t, first, count, values);
      return;
    }
  }
  for (int32_t c = 0; c < count; ++c) values[c] = channel_at(o, first + c, t);
}

bool motion_inside_into(const Object &o, double t, int32_t first, int32_t count, double *values) {
  const size_t n = o.key_frames.size();
  if (!o.indexed || count < 2 || first + count > 32 || n < 2 || !(t > o.key_span[0] && t < o.key_span[1]))
    return false;
  const uint32_t range = channel_bits(first, count);
  if ((o.full_channels & range) != range) return false;
  const KeyHead *heads = o.key_heads.data();
  auto at = [=](size_t i) { return KeyView{heads[i].frame, nullptr, nullptr}; };
  segment_sloped(o, find_segment(at, n, o.keys_sorted, t, &o.segment_hint), t, first, count, values);
  return true;
}

void kept_reads_clear(const Host::State &s) {
  /* the whole frame that is the frame being evaluated, if one is */
  const double calc = s.calc_frame, nearest = std::round(calc);
  int32_t now = 0;
  const bool hide = at_calc_frame(s, nearest) && whole_frame(nearest, now);
  size_t kept = 0;
  for (Obj h : s.cursored) {
    const Object *o = s.get(h);
    if (!o) continue;
    o->cursor = {};
    FrameTable &f = o->whole_frames;
    if (f.channel < 0) {
      o->cursor_listed = false;
      continue;
    }
    if (const uint32_t i = static_cast<uint32_t>(now) - static_cast<uint32_t>(f.first); hide && i < f.count)
      f.known[i] = 0;
    s.cursored[kept++] = h;
  }
  s.cursored.resize(kept);
}

/* ---- this evaluation's pose ---- */

/* An object with one key that holds every channel stands still: the
   channels of its pose not written in this evaluation are that key's, read
   where they are. */
const double *pose_read_computed(const Host::State &s, const Object &o, int32_t first, int32_t n) {
  pose_begin(s, o);
  keys_ready(o);
  const uint32_t want = channel_bits(first, n);
  if ((o.pose_known & want) == 0) {
    if (o.still) return o.key_values.data();
    /* a proxy read at its cycle's parameter: one segment of its keys */
    if (motion_inside_into(o, o.pose_t, first, n, o.pose_values.data() + first)) {
      o.pose_known |= want;
      return o.pose_values.data();
    }
  }
  return pose_channels_computed(s, o, first, n);
}

/* Only the channels asked for are computed: a proxy read for its rotation
   costs three channels, not all twenty-four. */
double *pose_channels_computed(const Host::State &s, const Object &o, int32_t first, int32_t n) {
  pose_begin(s, o);
  const uint32_t want = channel_bits(first, n), missing = want & ~o.pose_known;
  double *pose = o.pose_values.data();
  if (o.indexed && o.still) { /* a copy of its one key: no motion to work out */
    const double *key = o.key_values.data();
    for (int32_t c = first; c < first + n; ++c)
      if ((missing >> c) & 1u) pose[c] = key[c];
  } else if (missing == want && n > 1) {
    motion_range_into(o, o.pose_t, first, n, pose + first);
  } else if (missing) {
    for (int32_t c = first; c < first + n; ++c)
      if ((missing >> c) & 1u) pose[c] = channel_at(o, c, o.pose_t);
  }
  o.pose_known |= want;
  return pose;
}

EvalVector<double> &pose_of(const Host::State &s, const Object &o) {
  pose_channels(s, o, 0, o.count());
  return o.pose_values;
}

/* ---- fxChannelsGet ---- */

int32_t read_work(const Host::State &s, const Object &o, const Object *parent, const ReadPlan &p, double frame,
                  double *values) {
  const int32_t first = p.run.first, n = p.run.n;
  if (n == 0) return still_world_translation(s, o, parent, values) ? 1 : 0;
  if (!at_calc_frame(s, frame)) {
    if (n == 1) {
      values[0] = keyed_read(s, o, first, frame);
    } else {
      for (int32_t i = 0; i < n; ++i) values[i] = channel_at(o, first + i, frame);
    }
    return 1;
  }
  const double *pose = pose_read(s, o, first, n);
  for (int32_t i = 0; i < n; ++i) values[i] = pose[first + i];
  return 1;
}

namespace fx {

int32_t KV_CALL fxChannelsGet(kv_obj object, int32_t selector, double frame, double *values, uint32_t) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || !values) return 0;
  auto parent_of = [&](const Object &c) { return s.get(c.parent); };
  const ReadPlan p = plan_read(s, *o, parent_of, selector, frame);
  if (read_planned(*o, p, frame, values)) return 1;
  if (p.run.n == 0) {
    if (selector != kSelWorld) return 0;
    world_translation(s, object, at_calc_frame(s, frame) ? Source::Evaluated : Source::Keyed, frame, values);
    return 1;
  }
  keys_ready(*o);
  return read_work(s, *o, nullptr, p, frame, values);
}

}  // namespace fx

/* The commonest reads, those earlier reads kept (kept_read), are answered
   here; for any other the second path plans and answers, out of line, so
   that these keep to a few registers. */
served::Route served::Quick<&fx::fxChannelsGet>::answer(kv_obj object, int32_t selector, double frame,
                                                       double *values, uint32_t, int32_t &r) {
  const Object *o = quick_object(object);
  if (!o || !values) return Route::full;
  if (!kept_read(*o, selector, frame, values[0])) return Route::second;
  r = 1;
  return Route::answered;
}

/* Plan, then answer what needs no work (a value in the pose, a still
   object's key or the static values, a cached world), do the work of one
   on indexed keys (nothing to allocate, so no barrier), or make the full
   call. */
int32_t served::Quick<&fx::fxChannelsGet>::second(kv_obj object, int32_t selector, double frame, double *values,
                                                 uint32_t flags) {
  const Host::State &s = *quick_view.state;
  const Object &o = *quick_object(object);
  const ReadPlan p = plan_read(s, o, [](const Object &c) { return quick_object(c.parent); }, selector, frame);
  if (read_planned(o, p, frame, values)) return 1;
  if (p.way == ReadWay::Work)
    if (const int32_t r = read_work(s, o, p.run.n ? nullptr : quick_object(o.parent), p, frame, values)) return r;
  return Wrap<&fx::fxChannelsGet, name_fxChannelsGet, kvfn_fxChannelsGet>::full(object, selector, frame, values,
                                                                                flags);
}

}  // namespace kvh

/* The wrapper of fxChannelsGet, here so that its quick path can be inlined into it. */
KV_SERVE_HERE(fxChannelsGet)
