/* Frames, the evaluation of a frame, and the channel writes and motion
   functions of an evaluation (its reads: channel_read.h). */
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
  keys_of(s, o); /* the keys one by one again, as their change needs them */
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
  set_calc_frame(s, true, frame);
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
  set_calc_frame(s, was, was ? was_frame : s.calc_frame);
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
/* CycleParam's value for o, kept as the plug-in passed it (even a value
   the host cannot use), and the frame of its keys it names: the first key
   + v x (the last key - the first key). */
static void cycle_noted(const Host::State &s, Object &o, double value) {
  o.cycle_value = value;
  o.cycle_epoch = s.pose_epoch;
}
static double cycle_frame(const Object &o, double value) {
  return o.key_span[0] + value * (o.key_span[1] - o.key_span[0]);
}

namespace fx {

int32_t KV_CALL fxChannelsSet(kv_obj object, int32_t selector, const double *values, uint32_t flags) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  const ChannelRun run = o ? selector_run(*o, selector) : ChannelRun{};
  if (!o || !values || run.n == 0) return 0;
  const int32_t first = run.first, n = run.n;
  if (s.call_log) log_values(values, n);
  if (flags & kSetupFlag) motion_changing(s, *o);
  double *pose = pose_written(s, *o, first, n);
  for (int32_t i = 0; i < n; ++i) {
    const double v = passed_value(values, i);
    if (flags & kSetupFlag) set_static_channel(s, *o, first + i, v);
    pose[first + i] = v;
  }
  world_changed(s, *o);
  return 1;
}

int32_t KV_CALL fxChannelsBlend(kv_obj object, int32_t selector, const double *values, int32_t mode, int32_t) {
  Host::State &s = *active_state();
  Object *o = s.get(object);
  const ChannelRun run = o ? selector_run(*o, selector) : ChannelRun{};
  if (!o || !values || run.n == 0) return 0;
  const int32_t first = run.first, n = run.n;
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
  cycle_noted(s, *o, value);
  keys_ready(*o);
  if (o->key_frames.empty() || !std::isfinite(value)) return 0;
  const double t = cycle_frame(*o, value);
  if (selector == kSelMotion) {
    pose_from_motion_at(s, *o, t);
    world_changed(s, *o);
    return 1;
  }
  const ChannelRun run = selector_run(*o, selector);
  if (run.n == 0) return 0;
  const int32_t c0 = run.first, n = run.n;
  double *pose = pose_written(s, *o, c0, n);
  for (int32_t i = 0; i < n; ++i) pose[c0 + i] = channel_at(*o, c0 + i, t);
  world_changed(s, *o);
  return 1;
}

double KV_CALL PathLength(kv_obj object) {
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || keys_count(*o) < 2) return 0;
  return PathLengthToFrame(object, keys_frame(*o, keys_count(*o) - 1));
}

double KV_CALL PathLengthToFrame(kv_obj object, double frame) {
  /* The length of the position path from the first key, sampled per frame/8. */
  Host::State &s = *active_state();
  const Object *o = s.get(object);
  if (!o || keys_count(*o) == 0 || o->custom || !std::isfinite(frame)) return 0;
  double start = keys_frame(*o, 0);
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
  const ChannelRun run = selector == kSelMotion ? ChannelRun{0, o->count()} : selector_run(*o, selector);
  if (run.n == 0) return 0;
  const int32_t c0 = run.first, n = run.n;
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

/* An addition to a position or rotation already in this evaluation's pose,
   or in the one key of an object that stands still (its first touch), or a
   value set outright, on an object whose world is not cached: nothing else
   to look after.  Anything else takes the full call. */
bool served::Quick<&fx::fxChannelsBlend>::answer(Host::State &s, kv_obj object, int32_t selector,
                                                const double *values, int32_t mode, int32_t, int32_t &r) {
  Object *o = quick_object(object);
  if (!o || !values || o->world_epoch == s.world_epoch) return false;
  const ChannelRun run = selector_run(*o, selector);
  if (run.n == 0) return false;
  double *pose;
  if (mode == 1) {
    uint32_t missing;
    const PoseSource from = pose_source(s, *o, channel_bits(run), missing);
    if (from == PoseSource::Motion) return false;
    /* those not in the pose yet copied from the key */
    pose = from == PoseSource::Pose ? o->pose_values.data() : pose_channels_computed(s, *o, run.first, run.n);
  } else {
    pose = pose_written(s, *o, run.first, run.n);
  }
  for (int32_t i = 0; i < run.n; ++i) {
    const double v = passed_value(values, i);
    pose[run.first + i] = mode == 1 ? pose[run.first + i] + v : v;
  }
  r = 1;
  return true;
}

/* A cycle parameter for an object with indexed keys, whose world is not
   cached: for the whole motion answered here, for one channel worked out
   on the second path. */
served::Route served::Quick<&fx::CycleParam>::answer(Host::State &s, kv_obj object, int32_t selector, double value,
                                                    int32_t &r) {
  Object *o = quick_object(object);
  if (!o || !o->indexed || o->key_frames.empty() || !std::isfinite(value) || o->world_epoch == s.world_epoch)
    return Route::full;
  if (selector != kSelMotion)
    return static_cast<uint32_t>(selector) < static_cast<uint32_t>(o->count()) ? Route::second : Route::full;
  cycle_noted(s, *o, value);
  pose_from_motion_at(s, *o, cycle_frame(*o, value));
  r = 1;
  return Route::answered;
}

/* One channel of the pose set to the keyed motion at the parameter's frame, as CycleParam sets it. */
int32_t served::Quick<&fx::CycleParam>::second(kv_obj object, int32_t selector, double value) {
  const Host::State &s = *quick_view.state;
  Object &o = *quick_object(object);
  cycle_noted(s, o, value);
  pose_written(s, o, selector, 1)[selector] = channel_at(o, selector, cycle_frame(o, value));
  return 1;
}

bool served::Quick<&fx::fxFrameCalcGet>::answer(Host::State &s, double &r) {
  r = s.calc_frame;
  return true;
}

}  // namespace kvh

/* The wrappers of the functions above, here so they can be inlined into them. */
KV_SERVE_HERE(fxChannelsSet)
KV_SERVE_HERE(fxChannelsBlend)
KV_SERVE_HERE(fxFrameCalcGet)
KV_SERVE_HERE(fxFrameGet)
KV_SERVE_HERE(CycleParam)
KV_SERVE_HERE(KeyFader)
KV_SERVE_HERE(MoveTo)
KV_SERVE_HERE(Align)
