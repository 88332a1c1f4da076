/* Frames, the evaluation of a frame, and the channel reads and writes made during it. */
#include <algorithm>
#include <cmath>

#include "host_state.h"
#include "served.h"

namespace kvh {

void evaluate_poses(Host::State &s, double t) {
  s.pose_epoch++;
  s.world_epoch++;
  s.pose_time = t;
}

/* The first touch of o's pose in this evaluation: none of its channels is
   known yet; they are the motion at the evaluation's frame until written. */
void pose_begin(const Host::State &s, const Object &o) {
  if (o.pose_epoch == s.pose_epoch) return;
  o.pose_epoch = s.pose_epoch;
  o.pose_t = s.pose_time;
  o.pose_known = 0;
}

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

std::optional<double> &fade_of(const Host::State &s, const Object &o) {
  pose_begin(s, o);
  /* Cleared on first use in an evaluation, not on the pose's first touch:
     most objects have no fade and then cost no write for it. */
  if (o.fade_epoch != s.pose_epoch) {
    o.fade_epoch = s.pose_epoch;
    o.fade_value.reset();
  }
  return o.fade_value;
}

void motion_changing(Host::State &s, Object &o) {
  pose_of(s, o);
  o.keys_changed();
  s.links_dirty = true;
}

void world_changed(const Host::State &s, const Object &o) {
  if (o.world_epoch != s.world_epoch) return;
  if (o.children.empty()) {
    o.world_epoch = 0;
    return;
  }
  static thread_local std::vector<const Object *> stack;
  stack.assign(1, &o);
  while (!stack.empty()) {
    const Object *p = stack.back();
    stack.pop_back();
    if (p->world_epoch != s.world_epoch) continue; /* and so is everything below it */
    p->world_epoch = 0;
    for (Obj c : p->children)
      if (const Object *co = s.get(c)) stack.push_back(co);
  }
}

int32_t Host::evaluate(double frame) {
  State &s = *s_;
  bool was = s.evaluating;
  double was_frame = s.calc_frame;
  s.frame = frame;
  s.calc_frame = frame;
  s.evaluating = true;
  evaluate_poses(s, frame);
  int32_t answer = 0;
  /* The instances as they are now: one made or destroyed meanwhile waits.
     A few are copied without an allocation. */
  constexpr size_t kFew = 8;
  Obj few[kFew];
  std::vector<Obj> many;
  const size_t count = s.instances.size();
  if (count <= kFew) std::copy(s.instances.begin(), s.instances.end(), few);
  else many = s.instances;
  const Obj *order = count <= kFew ? few : many.data();
  for (size_t i = 0; i < count; ++i) {
    if (!s.get(order[i])) continue;
    int32_t r = call_access(s, nullptr, order[i], KV_MSG_EVALUATE, KV_SUB_EVALUATE);
    if (r != 0 && answer == 0) answer = r;
  }
  s.evaluating = was;
  if (was) s.calc_frame = was_frame;
  return answer;
}

double Host::frame() const { return s_->frame; }
void Host::set_frame(double frame) { s_->frame = frame; }
double Host::calc_frame() const { return s_->calc_frame; }
bool Host::evaluating() const { return s_->evaluating; }
std::pair<double, double> Host::range() const { return {s_->range_first, s_->range_last}; }
void Host::set_range(double first, double last) {
  s_->range_first = first;
  s_->range_last = last;
}
double Host::fps() const { return s_->fps; }
void Host::set_fps(double fps) { s_->fps = fps; }

double Host::evaluated(Obj object, int32_t channel) const {
  const Object *o = s_->get(object);
  return o && channel >= 0 && channel < o->count() ? pose_of(*s_, *o)[channel] : 0;
}
std::vector<double> Host::evaluated_channels(Obj object) const {
  const Object *o = s_->get(object);
  if (!o) return {};
  const EvalVector<double> &pose = pose_of(*s_, *o);
  return {pose.begin(), pose.end()};
}
std::optional<double> Host::fade_weight(Obj object) const {
  const Object *o = s_->get(object);
  return o ? fade_of(*s_, *o) : std::nullopt;
}
std::optional<double> Host::cycle_value(Obj object) const {
  const Object *o = s_->get(object);
  return o && o->cycle_epoch == s_->pose_epoch ? o->cycle_value : std::nullopt;
}

/* RelativeTo measures "the objects as they stand": this evaluation's pose
   while one runs, else the keyed motion at the current frame.  The motion
   functions that write (CycleParam, KeyFader, MoveTo, Align) always work on
   the pose: the evaluation under way, or the one last kept. */
static Source live(const Host::State &s) { return s.evaluating ? Source::Evaluated : Source::Keyed; }
static double live_time(const Host::State &s) { return s.evaluating ? s.calc_frame : s.frame; }
/* Channels first .. first + n - 1 of the pose, about to be written without being read. */
static double *pose_written(Host::State &s, Object &o, int32_t first, int32_t n) {
  pose_begin(s, o);
  o.pose_known |= channel_bits(first, n);
  return o.pose_values.data();
}

namespace fx {

/* The reads of more than one channel: a position, a rotation, a world position. */
[[gnu::noinline]] static int32_t channels_get_group(Host::State &s, const Object *o, kv_obj object, int32_t selector,
                                                    double frame, double *values) {
  bool now = at_calc_frame(s, frame);
  if (selector == kSelWorld) {
    world_translation(s, object, now ? Source::Evaluated : Source::Keyed, frame, values);
    return 1;
  }
  int32_t first, n;
  if (!selector_channels(*o, selector, first, n)) return 0;
  if (now) {
    const double *pose = pose_read(s, *o, first, n);
    for (int32_t i = 0; i < n; ++i) values[i] = pose[first + i];
    return 1;
  }
  for (int32_t i = 0; i < n; ++i) values[i] = channel_at(*o, first + i, frame);
  return 1;
}

int32_t KV_CALL fxChannelsGet(kv_obj object, int32_t selector, double frame, double *values, uint32_t) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || !values) return 0;
  if (selector >= 0 && selector < o->count()) { /* one channel: the most frequent read */
    values[0] = at_calc_frame(s, frame) ? pose_read(s, *o, selector, 1)[selector] : channel_at(*o, selector, frame);
    return 1;
  }
  return channels_get_group(s, o, object, selector, frame, values);
}

int32_t KV_CALL fxChannelsSet(kv_obj object, int32_t selector, const double *values, uint32_t flags) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  int32_t first, n;
  if (!o || !values || !selector_channels(*o, selector, first, n)) return 0;
  if (s.call_log) log_values(values, n);
  if (flags & kSetupFlag) motion_changing(s, *o);
  double *pose = pose_written(s, *o, first, n);
  for (int32_t i = 0; i < n; ++i) {
    const double v = passed_value(values, i);
    if (flags & kSetupFlag) set_static_channel(*o, first + i, v);
    pose[first + i] = v;
  }
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxChannelsBlend(kv_obj object, int32_t selector, const double *values, int32_t mode, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  int32_t first, n;
  if (!o || !values || !selector_channels(*o, selector, first, n)) return 0;
  if (s.call_log) log_values(values, n);
  double *pose = mode == 1 ? pose_channels(s, *o, first, n) : pose_written(s, *o, first, n);
  for (int32_t i = 0; i < n; ++i) {
    const double v = passed_value(values, i);
    pose[first + i] = mode == 1 ? pose[first + i] + v : v;
  }
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxFrameCalculate(double frame, int32_t) {
  Host::active()->evaluate(frame);
  return 1;
}

double KV_CALL fxFrameCalcGet(void) { return active_state()->calc_frame; }
double KV_CALL fxFrameGet(void) { return active_state()->frame; }

int32_t KV_CALL fxFrameRangeGet(double *first, double *last) {
  Host::State &s = *active_state();
  if (first) *first = s.range_first;
  if (last) *last = s.range_last;
  return 1;
}

/* ---- motion functions ---- */

int32_t KV_CALL CycleParam(kv_obj object, int32_t selector, double value) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o) return 0;
  /* what the plug-in asked for, even a value the host cannot use */
  o->cycle_value = value;
  o->cycle_epoch = s.pose_epoch;
  keys_ready(*o);
  if (o->key_frames.empty() || !std::isfinite(value)) return 0;
  double first = o->key_span[0], last = o->key_span[1];
  double t = first + value * (last - first);
  if (selector == kSelMotion) {
    /* the whole pose is now the motion at t: computed as it is read */
    pose_begin(s, *o);
    o->pose_known = 0;
    o->pose_t = t;
    world_changed(s, *o);
    return 1;
  }
  int32_t c0, n;
  if (!selector_channels(*o, selector, c0, n)) return 0;
  double *pose = pose_written(s, *o, c0, n);
  for (int32_t i = 0; i < n; ++i) pose[c0 + i] = channel_at(*o, c0 + i, t);
  world_changed(s, *o);
  return 1;
}

double KV_CALL PathLength(kv_obj object) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || o->keys.size() < 2) return 0;
  return PathLengthToFrame(object, o->keys.back().frame);
}

double KV_CALL PathLengthToFrame(kv_obj object, double frame) {
  /* The length of the position path from the first key, sampled per frame/8. */
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || o->keys.empty() || o->custom || !std::isfinite(frame)) return 0;
  double start = o->keys.front().frame;
  if (frame <= start) return 0;
  int steps = static_cast<int>(std::min(100000.0, std::ceil((frame - start) * 8)));
  double len = 0, prev[3];
  for (int i = 0; i < 3; ++i) prev[i] = channel_at(*o, i, start);
  for (int k = 1; k <= steps; ++k) {
    double t = start + (frame - start) * k / steps, d2 = 0;
    for (int i = 0; i < 3; ++i) {
      double v = channel_at(*o, i, t);
      d2 += (v - prev[i]) * (v - prev[i]);
      prev[i] = v;
    }
    len += std::sqrt(d2);
  }
  return len;
}

int32_t KV_CALL KeyFader(kv_obj object, double frame, double, int32_t selector, double weight) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o) return 0;
  int32_t c0 = 0, n = o->count();
  if (selector != kSelMotion && !selector_channels(*o, selector, c0, n)) return 0;
  double *pose = pose_channels(s, *o, c0, n);
  keys_ready(*o);
  if (o->still) { /* the keyed motion is its one key at every frame */
    const double *key = o->key_values.data();
    for (int32_t i = c0; i < c0 + n; ++i) pose[i] = weight * key[i] + (1 - weight) * pose[i];
  } else {
    for (int32_t i = c0; i < c0 + n; ++i) pose[i] = weight * channel_at(*o, i, frame) + (1 - weight) * pose[i];
  }
  fade_of(s, *o) = weight;
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL MoveTo(kv_obj object, kv_obj target, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o || !s.get(target) || o->custom) return 0;
  Source src = Source::Evaluated;
  double t = 0;
  Vec3 at;
  world_translation(s, target, src, t, at.data());
  Mat4 scratch;
  Vec3 local = mat_apply(mat_inverse(world_of_chain(s, s.get(o->parent), src, t, scratch)), at);
  double *pose = pose_written(s, *o, 0, 3);
  for (int i = 0; i < 3; ++i) pose[i] = local[i];
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL Align(kv_obj object, kv_obj target, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  if (!o || !s.get(target) || o->custom) return 0;
  Source src = Source::Evaluated;
  double t = 0;
  Mat4 scratch;
  Mat4 tr = rotation_only(world_of_chain(s, s.get(target), src, t, scratch));
  Mat4 pr = rotation_only(world_of_chain(s, s.get(o->parent), src, t, scratch));
  Mat4 pinv = pr; /* a rotation's inverse is its transpose */
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pinv.m[i][j] = pr.m[j][i];
  Vec3 a = rotation_angles(rotation_product(pinv, tr));
  double *pose = pose_written(s, *o, 3, 3);
  for (int i = 0; i < 3; ++i) pose[3 + i] = a[i];
  world_changed(s, *o);
  return 1;
}

double KV_CALL RelativeTo(kv_obj object, kv_obj other, int32_t axis) {
  Host::State &s = *active_state();
  if (!s.get(object) || !s.get(other) || axis < 0 || axis > 2) return 0;
  Source src = live(s);
  double t = live_time(s);
  Mat4 ow = world_from(s, other, src, t);
  Vec3 p = mat_apply(mat_inverse(world_from(s, object, src, t)), {ow.m[0][3], ow.m[1][3], ow.m[2][3]});
  return p[axis];
}

}  // namespace fx

/* A read of one channel, a position or a rotation whose values are already
   there: this evaluation's pose, the one key of an object that stands
   still, or the static values of an object without keys.  Anything else (a
   first touch in this evaluation, a spline to work out) takes the full call. */
served::Route served::Quick<&fx::fxChannelsGet>::answer(Host::State &s, kv_obj object, int32_t selector, double frame,
                                              double *values, uint32_t, int32_t &r) {
  const QuickView &q = quick_view;
  const Object *o = static_cast<uint32_t>(object) < q.object_count ? q.objects[static_cast<size_t>(object)] : nullptr;
  if (!o || !values) return Route::full;
  /* first, and the channels as a run of bits from it: an object has at most 24 */
  uint32_t first, run;
  if (static_cast<uint32_t>(selector) < static_cast<uint32_t>(o->count())) {
    first = static_cast<uint32_t>(selector);
    run = 1;
  } else if ((selector == kSelPosition || selector == kSelRotation) && !o->custom) {
    first = selector == kSelPosition ? 0 : 3;
    run = 7;
  } else if (selector == kSelWorld && at_calc_frame(s, frame)) {
    if (o->world_epoch != s.world_epoch) return o->indexed && o->still ? Route::second : Route::full;
    /* its world, cached in this evaluation */
    const Mat4 &w = o->world_is_product ? o->product : o->world;
    for (int i = 0; i < 3; ++i) values[i] = w.m[i][3];
    r = 1;
    return Route::answered;
  } else {
    return Route::full;
  }
  const double *from;
  if (at_calc_frame(s, frame)) {
    const uint32_t want = run << first;
    const uint32_t known = o->pose_epoch == s.pose_epoch ? o->pose_known & want : 0u;
    if (known == want) from = o->pose_values.data();
    else if (known == 0 && o->indexed && o->still) from = o->key_values.data(); /* begun or not */
    else return o->indexed ? Route::second : Route::full;
  } else {
    if (!o->indexed) return Route::full;
    if (o->still) from = o->key_values.data();
    else if (o->key_frames.empty()) from = o->statics.data();
    else return Route::second;
  }
  values[0] = from[first];
  if (run != 1) {
    values[1] = from[first + 1];
    values[2] = from[first + 2];
  }
  r = 1;
  return Route::answered;
}

/* A read with keys to work out, of an object whose keys are indexed: the
   world position of a still object below a cached world (else the full
   call), or channels of the pose or of the keyed motion at another frame. */
int32_t served::Quick<&fx::fxChannelsGet>::second(kv_obj object, int32_t selector, double frame, double *values,
                                                 uint32_t flags) {
  const QuickView &q = quick_view;
  const Host::State &s = *q.state;
  const Object &o = *q.objects[static_cast<size_t>(object)];
  using Full = Wrap<&fx::fxChannelsGet, name_fxChannelsGet, kvfn_fxChannelsGet>;
  if (selector == kSelWorld) {
    const Object *parent = nullptr;
    if (o.parent) {
      parent = static_cast<uint32_t>(o.parent) < q.object_count ? q.objects[static_cast<size_t>(o.parent)] : nullptr;
      if (!parent) return Full::full(object, selector, frame, values, flags);
    }
    return still_world_translation(s, o, parent, values) ? 1 : Full::full(object, selector, frame, values, flags);
  }
  /* as fxChannelsGet and channels_get_group read them: no keys to index, so nothing allocates */
  const bool group = selector == kSelPosition || selector == kSelRotation;
  const int32_t first = group ? (selector == kSelPosition ? 0 : 3) : selector, n = group ? 3 : 1;
  const bool now = at_calc_frame(s, frame);
  if (group && now && (o.pose_epoch != s.pose_epoch || (o.pose_known & (7u << first)) == 0)) {
    /* a proxy's position or rotation at its cycle parameter, straight from its segment */
    pose_begin(s, o);
    double *pose = o.pose_values.data();
    if (motion_inside_into(o, o.pose_t, first, 3, pose + first)) {
      o.pose_known |= 7u << first;
      for (int32_t i = 0; i < 3; ++i) values[i] = pose[first + i];
      return 1;
    }
  }
  if (!now) {
    for (int32_t i = 0; i < n; ++i) values[i] = channel_at(o, first + i, frame);
    return 1;
  }
  const double *pose = pose_read(s, o, first, n);
  for (int32_t i = 0; i < n; ++i) values[i] = pose[first + i];
  return 1;
}

/* An addition to a position or rotation already in this evaluation's pose,
   or in the one key of an object that stands still (its first touch), or a
   value set outright, on an object whose world is not cached: nothing else
   to look after.  Anything else takes the full call. */
bool served::Quick<&fx::fxChannelsBlend>::answer(Host::State &s, kv_obj object, int32_t selector,
                                                const double *values, int32_t mode, int32_t, int32_t &r) {
  const QuickView &q = quick_view;
  Object *o = static_cast<uint32_t>(object) < q.object_count ? q.objects[static_cast<size_t>(object)] : nullptr;
  if (!o || !values || o->world_epoch == s.world_epoch) return false;
  int32_t first, n; /* an object has at most 24 channels */
  if ((selector == kSelPosition || selector == kSelRotation) && !o->custom) {
    first = selector == kSelPosition ? 0 : 3;
    n = 3;
  } else if (static_cast<uint32_t>(selector) < static_cast<uint32_t>(o->count())) {
    first = selector;
    n = 1;
  } else {
    return false;
  }
  const uint32_t want = (n == 1 ? 1u : 7u) << first;
  const bool begun = o->pose_epoch == s.pose_epoch;
  const uint32_t missing = mode == 1 ? want & ~(begun ? o->pose_known : 0u) : 0u;
  if (missing && !(o->indexed && o->still)) return false;
  if (!begun) { /* as pose_begin */
    o->pose_epoch = s.pose_epoch;
    o->pose_t = s.pose_time;
    o->pose_known = 0;
  }
  double *pose = o->pose_values.data();
  if (missing) {
    const double *key = o->key_values.data();
    for (int32_t c = first; c < first + n; ++c)
      if ((missing >> c) & 1u) pose[c] = key[c];
  }
  o->pose_known |= want;
  for (int32_t i = 0; i < n; ++i) {
    const double v = passed_value(values, i);
    pose[first + i] = mode == 1 ? pose[first + i] + v : v;
  }
  r = 1;
  return true;
}

/* A cycle parameter for an object with indexed keys, whose world is not
   cached: for the whole motion answered here, for one channel worked out
   on the second path. */
served::Route served::Quick<&fx::CycleParam>::answer(Host::State &s, kv_obj object, int32_t selector, double value,
                                                    int32_t &r) {
  const QuickView &q = quick_view;
  Object *o = static_cast<uint32_t>(object) < q.object_count ? q.objects[static_cast<size_t>(object)] : nullptr;
  if (!o || !o->indexed || o->key_frames.empty() || !std::isfinite(value) || o->world_epoch == s.world_epoch)
    return Route::full;
  if (selector != kSelMotion)
    return static_cast<uint32_t>(selector) < static_cast<uint32_t>(o->count()) ? Route::second : Route::full;
  o->cycle_value = value;
  o->cycle_epoch = s.pose_epoch;
  const double first = o->key_span[0], last = o->key_span[1];
  o->pose_epoch = s.pose_epoch;
  o->pose_known = 0;
  o->pose_t = first + value * (last - first);
  r = 1;
  return Route::answered;
}

/* One channel of the pose set to the keyed motion at the parameter's frame, as CycleParam sets it. */
int32_t served::Quick<&fx::CycleParam>::second(kv_obj object, int32_t selector, double value) {
  const Host::State &s = *quick_view.state;
  Object &o = *quick_view.objects[static_cast<size_t>(object)];
  o.cycle_value = value;
  o.cycle_epoch = s.pose_epoch;
  const double first = o.key_span[0], last = o.key_span[1];
  const double t = first + value * (last - first);
  pose_begin(s, o);
  o.pose_known |= channel_bits(selector, 1);
  o.pose_values[static_cast<size_t>(selector)] = channel_at(o, selector, t);
  return 1;
}

bool served::Quick<&fx::fxFrameCalcGet>::answer(Host::State &s, double &r) {
  r = s.calc_frame;
  return true;
}

}  // namespace kvh

/* The wrappers of the functions above, here so they can be inlined into them. */
KV_SERVE_HERE(fxChannelsGet)
KV_SERVE_HERE(fxChannelsSet)
KV_SERVE_HERE(fxChannelsBlend)
KV_SERVE_HERE(fxFrameCalcGet)
KV_SERVE_HERE(fxFrameGet)
KV_SERVE_HERE(CycleParam)
KV_SERVE_HERE(KeyFader)
KV_SERVE_HERE(MoveTo)
KV_SERVE_HERE(Align)
