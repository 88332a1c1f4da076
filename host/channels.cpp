/* Static values, keys, curves and end behaviours: the plain keyed motion. */
#include <algorithm>
#include <bit>
#include <cmath>

#include "host_state.h"

namespace kvh {

static bool includes(const Key &k, int32_t ch) {
  return ch >= 32 || ((static_cast<uint32_t>(k.mask) >> ch) & 1u);
}

/* One key as the reads see it: in the object's packed copy of its keys. */
struct KeyView {
  double frame;
  const double *values;
  const int32_t *curves;
};

/* Builds the packed keys and the per-channel key lists (see Object::channel_keys). */
void index_keys(const Object &o) {
  const int32_t n = o.count();
  const size_t width = static_cast<size_t>(n);
  /* Packed here, then kept (key_store.h): shared with every object whose keys pack the same. */
  static thread_local std::vector<double> frames, values, spline;
  static thread_local std::vector<int32_t> curves;
  static thread_local std::vector<KeyHead> heads;
  frames.resize(o.keys.size());
  values.assign(o.keys.size() * width, 0.0);
  curves.assign(o.keys.size() * width, kCurveSpline);
  for (size_t k = 0; k < o.keys.size(); ++k) {
    const Key &key = o.keys[k];
    frames[k] = key.frame;
    std::copy_n(key.values.begin(), std::min(width, key.values.size()), values.begin() + k * width);
    std::copy_n(key.curves.begin(), std::min(width, key.curves.size()), curves.begin() + k * width);
  }
  o.full_channels = 0;
  o.channel_keys.resize(static_cast<size_t>(n));
  o.still = false;
  o.keys_sorted = true;
  for (size_t k = 1; k < o.keys.size(); ++k)
    if (o.keys[k].frame < o.keys[k - 1].frame) o.keys_sorted = false;
  for (int32_t ch = 0; ch < n; ++ch) {
    std::vector<int32_t> &list = o.channel_keys[static_cast<size_t>(ch)];
    list.clear();
    bool full = true;
    for (const Key &k : o.keys)
      if (!includes(k, ch)) full = false;
    if (full && ch < 32) {
      o.full_channels |= 1u << ch;
      continue;
    }
    for (size_t k = 0; k < o.keys.size(); ++k)
      if (includes(o.keys[k], ch)) list.push_back(static_cast<int32_t>(k));
  }
  /* Each key's value and slope per channel side by side, the slope from its
     neighbours (chord slopes at the ends) as in_segment works it out: the
     same numbers, computed once, and a segment's channels on a line or two.
     Each key's head holds its frame and which of its channels step or run
     straight.  The pairs run up to the last channel every key includes,
     the only ones read from them, and only for the channels whose value
     changes from key to key: a channel that holds one finite value in
     every key has slope 0 everywhere, and its value is read from the first
     key instead.  A walk's proxies turn one or two channels of twenty-four,
     so a segment's pairs lie on a line rather than six. */
  const size_t count = o.keys.size();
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
    const double df = frames[hi] - frames[lo];
    KeyHead &head = heads[j];
    head = {frames[j], 0, 0};
    size_t slot = 0;
    for (size_t c = 0; c < width; ++c) {
      if (c < pairs && ((varying >> c) & 1u)) {
        double *pair = &spline[(j * kept + slot++) * 2];
        pair[0] = values[j * width + c];
        if (df > 0) pair[1] = (values[hi * width + c] - values[lo * width + c]) / df;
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
                                     {curves.data(), curves.size() * sizeof(int32_t)}};
  o.key_hold.keep(parts);
  o.key_heads = {static_cast<const KeyHead *>(o.key_hold.part(0)), heads.size()};
  o.key_spline = {static_cast<const double *>(o.key_hold.part(1)), spline.size()};
  o.key_values = {static_cast<const double *>(o.key_hold.part(2)), values.size()};
  o.key_frames = {static_cast<const double *>(o.key_hold.part(3)), frames.size()};
  o.key_curves = {static_cast<const int32_t *>(o.key_hold.part(4)), curves.size()};
  const uint32_t all = n > 32 ? 0 : channel_bits(0, n);
  o.still = o.keys.size() == 1 && all && (o.full_channels & all) == all;
  if (!o.key_frames.empty()) {
    o.key_span[0] = o.key_frames.front();
    o.key_span[1] = o.key_frames.back();
  }
  if (++o.key_generation == 0) o.key_generation = 1;
  o.indexed = true;
}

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

/* The value of one channel at t in the segment from key i. */
template <class At>
static double in_segment(const At &at, size_t n, size_t i, int32_t ch, double t) {
  const KeyView a = at(i), b = at(i + 1);
  double h = b.frame - a.frame;
  if (h <= 0) return b.values[ch];
  double u = (t - a.frame) / h;
  switch (b.curves[ch]) {
    case kCurveStep:
      return a.values[ch];
    case kCurveLinear:
      return a.values[ch] + (b.values[ch] - a.values[ch]) * u;
    default: {
      /* Hermite spline; slopes from the neighbouring keys, chord slopes at the ends. */
      auto slope = [&](size_t j) {
        size_t lo = j > 0 ? j - 1 : j, hi = j + 1 < n ? j + 1 : j;
        double df = at(hi).frame - at(lo).frame;
        return df > 0 ? (at(hi).values[ch] - at(lo).values[ch]) / df : 0.0;
      };
      double m0 = slope(i) * h, m1 = slope(i + 1) * h;
      double u2 = u * u, u3 = u2 * u;
      return (2 * u3 - 3 * u2 + 1) * a.values[ch] + (u3 - 2 * u2 + u) * m0 +
             (-2 * u3 + 3 * u2) * b.values[ch] + (u3 - u2) * m1;
    }
  }
}

/* The cubic's weights at t in a segment from frame `from` to `to`.  The
   proxies of a walk, keyed at the same frames and read at one cycle
   parameter, share them: the last ones are kept, so the division and the
   polynomial are worked out once for all of them.  Compared bit for bit,
   so a kept weight is exactly the one worked out anew. */
struct SegmentWeights {
  uint64_t t, from, to;
  double u, b00, b10, b01, b11;
};
static SegmentWeights last_weights = {~0ull, ~0ull, ~0ull, 0, 0, 0, 0, 0};

static const SegmentWeights &segment_weights(double t, double from, double to) {
  SegmentWeights &w = last_weights;
  const uint64_t bt = std::bit_cast<uint64_t>(t), bf = std::bit_cast<uint64_t>(from),
                 bto = std::bit_cast<uint64_t>(to);
  if (bt == w.t && bf == w.from && bto == w.to) [[likely]]
    return w;
  const double u = (t - from) / (to - from), u2 = u * u, u3 = u2 * u;
  w = {bt, bf, bto, u, 2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, -2 * u3 + 3 * u2, u3 - u2};
  return w;
}

/* Channels first .. first + count - 1 at t in the segment from key i, into
   values[0 .. count): in_segment for each channel, with what the channels
   share worked out once, over the keys' heads and value-slope pairs (see
   index_keys; channels below 32).  The pairs hold the varying channels, w a
   key; the others are their value in the first key, fixed, with slope 0. */
[[gnu::always_inline]] inline static void segment_sloped(const KeyHead *heads, const double *spline, size_t w,
                                                         uint32_t varying, const double *fixed, size_t i, double t,
                                                         int32_t first, int32_t count, double *values) {
  const double *ra = spline + i * w * 2, *rb = ra + w * 2;
  const KeyHead &a = heads[i], &b = heads[i + 1];
  size_t slot = 0; /* the varying channels below first: a few, counted bit by bit (no popcount call) */
  for (uint32_t below = varying & ((1u << first) - 1); below; below &= below - 1) ++slot;
  double h = b.frame - a.frame;
  if (h <= 0) {
    for (int32_t c = first; c < first + count; ++c)
      values[c - first] = (varying >> c) & 1u ? rb[slot++ * 2] : fixed[c];
    return;
  }
  const SegmentWeights &k = segment_weights(t, a.frame, b.frame);
  const double u = k.u, b00 = k.b00, b10 = k.b10, b01 = k.b01, b11 = k.b11;
  auto cubic = [&](double a0, double a1, double b0, double b1) {
    return b00 * a0 + b10 * (a1 * h) + b01 * b0 + b11 * (b1 * h);
  };
  const uint32_t bits = channel_bits(first, count);
  if (count == 3 && (varying & bits) == bits && ((b.step | b.linear) & bits) == 0) { /* a turning position or rotation */
    const double *pa = ra + slot * 2, *pb = rb + slot * 2;
    values[0] = cubic(pa[0], pa[1], pb[0], pb[1]);
    values[1] = cubic(pa[2], pa[3], pb[2], pb[3]);
    values[2] = cubic(pa[4], pa[5], pb[4], pb[5]);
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
    else if ((b.linear >> c) & 1u) out = a0 + (b0 - a0) * u;
    else out = cubic(a0, a1, b0, b1);
  }
}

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
      segment_sloped(heads, o.key_spline.data(), o.spline_width, o.spline_varying, v, i, at_t, ch, 1, &out);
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
                     [&](size_t i, double at_t) { return in_segment(at, list.size(), i, ch, at_t); });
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
    segment_sloped(heads, o.key_spline.data(), o.spline_width, o.spline_varying, o.key_values.data(),
                   find_segment(frame_at, n, o.keys_sorted, t, &o.segment_hint), t, ch, 1, &out);
    return out;
  }
  return channel_at_any(o, ch, t);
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
      segment_sloped(heads, o.key_spline.data(), o.spline_width, o.spline_varying, v,
                     find_segment(at, n, o.keys_sorted, t, &o.segment_hint), t, first, count, values);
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
  segment_sloped(heads, o.key_spline.data(), o.spline_width, o.spline_varying, o.key_values.data(),
                 find_segment(at, n, o.keys_sorted, t, &o.segment_hint), t, first, count, values);
  return true;
}

int32_t key_find(const Object &o, double frame) {
  for (size_t i = 0; i < o.keys.size(); ++i)
    if (std::fabs(o.keys[i].frame - frame) <= kFrameTolerance) return static_cast<int32_t>(i);
  return -1;
}

int32_t key_insert(Object &o, double frame) {
  Key k;
  k.frame = frame;
  k.values = motion_at(o, frame);
  k.curves.assign(o.count(), kCurveSpline);
  auto it = std::find_if(o.keys.begin(), o.keys.end(), [&](const Key &x) { return x.frame > frame; });
  it = o.keys.insert(it, k);
  o.keys_changed();
  return static_cast<int32_t>(it - o.keys.begin());
}

void keys_sweep(Object &o) {
  bool all = std::all_of(o.keys.begin(), o.keys.end(), [](const Key &k) { return k.marked; });
  if (all && !o.keys.empty()) o.keys.front().marked = false;
  if (std::erase_if(o.keys, [](const Key &k) { return k.marked; })) o.keys_changed();
}

/* Only the objects fxKeyDelete marked keys of are visited; an object stays
   listed while it has marked keys left (marked deeper down, or outside). */
void keys_sweep_depth(Host::State &s, int depth) {
  if (s.marked.empty()) return;
  auto swept = [&](const Key &k) { return k.marked && k.mark_depth >= depth; };
  std::vector<Obj> listed;
  listed.swap(s.marked);
  for (Obj h : listed) {
    Object *o = s.get(h);
    if (!o) continue;
    if (std::any_of(o->keys.begin(), o->keys.end(), swept)) {
      motion_changing(s, *o);
      if (std::all_of(o->keys.begin(), o->keys.end(), swept)) o->keys.front().marked = false;
      std::erase_if(o->keys, swept);
      o->keys_changed();
    }
    o->listed_marked = std::any_of(o->keys.begin(), o->keys.end(), [](const Key &k) { return k.marked; });
    if (o->listed_marked) s.marked.push_back(h);
  }
}

void set_static_channel(Object &o, int32_t ch, double v) {
  if (ch < 0 || ch >= o.count()) return;
  o.statics[ch] = v;
  if (o.keys.size() == 1 && std::fabs(o.keys[0].frame) <= kFrameTolerance) o.keys[0].values[ch] = v;
}


/* ---- public API ---- */

static Object *obj(Host::State &s, Obj h) { return s.get(h); }

double Host::static_value(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? o->statics[channel] : 0;
}
void Host::set_static(Obj object, int32_t channel, double value) {
  Object *o = obj(*s_, object);
  if (!o) return;
  motion_changing(*s_, *o);
  set_static_channel(*o, channel, value);
}
int32_t Host::key_count(Obj object) const {
  const Object *o = s_->get(object);
  return o ? static_cast<int32_t>(o->keys.size()) : 0;
}
double Host::key_frame(Obj object, int32_t key) const {
  const Object *o = s_->get(object);
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? o->keys[key].frame : 0;
}
int32_t Host::set_key(Obj object, double frame, int32_t channel, double value, int32_t curve) {
  Object *o = obj(*s_, object);
  if (!o || channel < 0 || channel >= o->count()) return -1;
  motion_changing(*s_, *o);
  int32_t k = key_find(*o, frame);
  if (k < 0) k = key_insert(*o, frame);
  o->keys[k].values[channel] = value;
  o->keys[k].curves[channel] = curve;
  return k;
}
static Key *key_of(Host::State &s, Obj object, int32_t key) {
  Object *o = s.get(object);
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? &o->keys[key] : nullptr;
}
double Host::key_value(Obj object, int32_t key, int32_t channel) const {
  const Key *k = key_of(*s_, object, key);
  return k && channel >= 0 && channel < static_cast<int32_t>(k->values.size()) ? k->values[channel] : 0;
}
void Host::set_key_value(Obj object, int32_t key, int32_t channel, double value) {
  Key *k = key_of(*s_, object, key);
  if (k && channel >= 0 && channel < static_cast<int32_t>(k->values.size())) {
    motion_changing(*s_, *s_->get(object));
    k->values[channel] = value;
  }
}
int32_t Host::key_curve(Obj object, int32_t key, int32_t channel) const {
  const Key *k = key_of(*s_, object, key);
  return k && channel >= 0 && channel < static_cast<int32_t>(k->curves.size()) ? k->curves[channel] : 0;
}
void Host::set_key_curve(Obj object, int32_t key, int32_t channel, int32_t curve) {
  Key *k = key_of(*s_, object, key);
  if (k && channel >= 0 && channel < static_cast<int32_t>(k->curves.size())) {
    motion_changing(*s_, *s_->get(object));
    k->curves[channel] = curve;
  }
}
int32_t Host::key_inclusion(Obj object, int32_t key) const {
  const Key *k = key_of(*s_, object, key);
  return k ? k->mask : 0;
}
void Host::set_key_inclusion(Obj object, int32_t key, int32_t mask) {
  if (Key *k = key_of(*s_, object, key)) {
    motion_changing(*s_, *s_->get(object));
    k->mask = mask;
    s_->get(object)->keys_changed();
  }
}
bool Host::key_marked(Obj object, int32_t key) const {
  const Key *k = key_of(*s_, object, key);
  return k && k->marked;
}
void Host::delete_key(Obj object, int32_t key) {
  Object *o = obj(*s_, object);
  if (!o || key < 0 || key >= static_cast<int32_t>(o->keys.size()) || o->keys.size() < 2) return;
  motion_changing(*s_, *o);
  o->keys.erase(o->keys.begin() + key);
  o->keys_changed();
}
int32_t Host::channel_end(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? o->ends[channel] : 0;
}
void Host::set_channel_end(Obj object, int32_t channel, int32_t end) {
  Object *o = obj(*s_, object);
  if (o && channel >= 0 && channel < o->count()) {
    motion_changing(*s_, *o);
    o->ends[channel] = end;
  }
}
double Host::keyed_value(Obj object, int32_t channel, double frame) const {
  const Object *o = s_->get(object);
  return o ? channel_at(*o, channel, frame) : 0;
}

/* ---- host functions ---- */
namespace fx {

int32_t KV_CALL fxMotionNumKeys(kv_obj object, int32_t *count, int32_t) {
  const Object *o = active_state()->get(object);
  if (!count) return 0;
  *count = o ? static_cast<int32_t>(o->keys.size()) : 0;
  return o ? 1 : 0;
}

int32_t KV_CALL fxChannelSetup(kv_obj object, const char *name, int32_t index, int32_t, double value,
                               double minimum, double maximum, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o || index < 0 || index >= o->count()) return 0;
  motion_changing(s, *o);
  ChannelLabel &label = o->label_at(index);
  label.name = name ? name : "";
  label.low = minimum;
  label.high = maximum;
  set_static_channel(*o, index, value);
  pose_of(s, *o)[index] = value;
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxChannelDataLink(kv_obj object, int32_t channel, int32_t mode, double *address, int32_t) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || !address || mode != 2 || channel < 0 || channel >= o->count()) return 0;
  std::erase_if(s.links, [&](const Link &l) { return l.address == address; });
  s.links.push_back({object, channel, address, 0, false, s.calling});
  s.link_groups_stale = true;
  *address = channel_at(*o, channel, s.frame);
  s.links_dirty = true;
  return 1;
}

int32_t KV_CALL fxChannelOptionsSet(kv_obj object, int32_t, int32_t) {
  return active_state()->get(object) ? 1 : 0;
}

int32_t KV_CALL fxKeyEditBegin(int32_t, kv_obj object, int32_t) { return active_state()->get(object) ? 1 : 0; }

int32_t KV_CALL fxKeyEditEnd(int32_t, kv_obj object, int32_t) {
  Object *o = active_state()->get(object);
  if (!o) return 0;
  motion_changing(*active_state(), *o);
  keys_sweep(*o);
  return 1;
}

static Key *key_at(kv_obj object, int32_t key, Object **owner = nullptr) {
  Object *o = active_state()->get(object);
  if (owner) *owner = o;
  return o && key >= 0 && key < static_cast<int32_t>(o->keys.size()) ? &o->keys[key] : nullptr;
}

int32_t KV_CALL fxKeyChannelsGet(kv_obj object, int32_t key, int32_t selector, double *values, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  int32_t first, n;
  if (!k || !values || !selector_channels(*o, selector, first, n)) return 0;
  for (int32_t i = 0; i < n; ++i) values[i] = k->values[first + i];
  return 1;
}

int32_t KV_CALL fxKeyChannelsSet(kv_obj object, int32_t key, int32_t selector, const double *values, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  int32_t first, n;
  if (!k || !values || !selector_channels(*o, selector, first, n)) return 0;
  log_values(values, n);
  motion_changing(*active_state(), *o);
  for (int32_t i = 0; i < n; ++i) k->values[first + i] = values[i];
  return 1;
}

int32_t KV_CALL fxKeyInclusionGet(kv_obj object, int32_t key, int32_t *mask, int32_t) {
  Key *k = key_at(object, key);
  if (!k || !mask) return 0;
  *mask = k->mask;
  return 1;
}

int32_t KV_CALL fxKeyInclusionSet(kv_obj object, int32_t key, int32_t mask, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k) return 0;
  motion_changing(*active_state(), *o);
  k->mask = mask;
  o->keys_changed();
  return 1;
}

int32_t KV_CALL fxKeyCreate(kv_obj object, double frame, int32_t *key, int32_t) {
  Object *o = active_state()->get(object);
  if (!o || !std::isfinite(frame)) return 0;
  motion_changing(*active_state(), *o);
  int32_t k = key_find(*o, frame);
  int32_t r = 2;
  if (k >= 0) {
    o->keys[k].marked = false; /* made again: no longer deleted */
  } else {
    k = key_insert(*o, frame);
    r = 1;
  }
  if (key) *key = k;
  return r;
}

int32_t KV_CALL fxKeyDelete(kv_obj object, int32_t key, int32_t) {
  Host::State &s = *active_state();
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k) return 0;
  k->marked = true;
  k->mark_depth = s.depth;
  if (!o->listed_marked) {
    o->listed_marked = true;
    s.marked.push_back(object);
  }
  return 1;
}

int32_t KV_CALL fxChannelEndSet(kv_obj object, int32_t channel, int32_t end, int32_t) {
  Object *o = active_state()->get(object);
  if (!o || channel < 0 || channel >= o->count()) return 0;
  motion_changing(*active_state(), *o);
  o->ends[channel] = end;
  return 1;
}

int32_t KV_CALL fxChannelEndGet(kv_obj object, int32_t channel, int32_t *end, int32_t) {
  Object *o = active_state()->get(object);
  if (!o || !end || channel < 0 || channel >= o->count()) return 0;
  *end = o->ends[channel];
  return 1;
}

int32_t KV_CALL fxKeyCurveSet(kv_obj object, int32_t key, int32_t channel, int32_t curve, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k || channel < 0 || channel >= o->count()) return 0;
  motion_changing(*active_state(), *o);
  k->curves[channel] = curve;
  return 1;
}

int32_t KV_CALL fxKeyCurveGet(kv_obj object, int32_t key, int32_t channel, int32_t *curve, int32_t) {
  Object *o;
  Key *k = key_at(object, key, &o);
  if (!k || !curve || channel < 0 || channel >= o->count()) return 0;
  *curve = k->curves[channel];
  return 1;
}

}  // namespace fx
}  // namespace kvh
