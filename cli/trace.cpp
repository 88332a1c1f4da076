#include "trace.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "data/effect_data.h"

namespace kalvern {
namespace {

const EffectData *record_of_instance(const kvh::Host &host, kvh::Obj instance) {
  return instance && host.exists(instance) ? static_cast<const EffectData *>(host.type_data(instance)) : nullptr;
}

/* Depth first, each child before its siblings, with a stack of its own
   rather than the program's: footstep markers may be chained thousands deep. */
void descendants(const kvh::Host &host, kvh::Obj object, std::vector<kvh::Obj> &out) {
  std::vector<std::pair<std::vector<kvh::Obj>, size_t>> stack;
  stack.emplace_back(host.children(object), 0);
  while (!stack.empty()) {
    auto &[children, next] = stack.back();
    if (next == children.size()) {
      stack.pop_back();
      continue;
    }
    kvh::Obj child = children[next++];
    out.push_back(child);
    stack.emplace_back(host.children(child), 0);
  }
}

double ground_distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double dx = a[0] - b[0], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

[[maybe_unused]] double distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/* The strides walked up to frame by the clock's rule: every frame from 2 on
   adds 2 x speed / ATFrames; past the last stride that still has a window of
   five markers the walk holds at phase 0.97. */
void stride_position(const kvh::Host &host, Trace::StrideSum &sum, kvh::Obj instance, int atframes, size_t entries,
                     double frame, double *strides, double *phase) {
  *strides = 0;
  *phase = 0;
  if (atframes <= 0 || entries < 5 || frame < 0.01) return;
  /* Carry on from the last frame's sum when it holds no frame past this one's
     (the same additions in the same order, so the same result). */
  if (!sum.valid || sum.instance != instance || sum.atframes != atframes || !(frame + 2 > sum.next - 1.0))
    sum = {true, instance, atframes, 2.0, 0.0};
  for (; frame + 2 > sum.next; sum.next += 1.0) sum.total += 2.0 * host.keyed_value(instance, 0, sum.next) / atframes;
  double total = sum.total;
  if (!std::isfinite(total) || total <= 0) return;
  long n = static_cast<long>(entries);
  long last_idx = n - 6 + n % 2;
  long k = static_cast<long>(std::ceil(total));
  if (2 * (k - 1) > n - 5) {
    *strides = static_cast<double>(last_idx / 2) + 0.97;
    *phase = 0.97;
    return;
  }
  *strides = total;
  *phase = total + 1.0 - static_cast<double>(k);
}

std::string number(double v) {
  char buf[64];
  if (std::fabs(v) < 5e-10) v = 0.0; /* no "-0.000000000" */
  std::snprintf(buf, sizeof buf, "%.9f", v);
  return buf;
}

std::string csv_field(const std::string &text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<kvh::Obj> marker_objects(const kvh::Host &host, kvh::Obj instance) {
  std::vector<kvh::Obj> markers;
  const EffectData *r = record_of_instance(host, instance);
  if (r && r->Footsteps && host.exists(r->Footsteps)) descendants(host, r->Footsteps, markers);
  return markers;
}

std::vector<kvh::Vec3> instance_markers(const kvh::Host &host, kvh::Obj instance) {
  std::vector<kvh::Vec3> out;
  const EffectData *r = record_of_instance(host, instance);
  if (!r || !r->Footsteps || !host.exists(r->Footsteps)) return out;
  std::vector<kvh::Obj> markers{r->Footsteps};
  descendants(host, r->Footsteps, markers);
  for (const kvh::Mat4 &m : host.keyed_world_matrices(markers, 0.0)) out.push_back({m.m[0][3], m.m[1][3], m.m[2][3]});
  return out;
}

FrameRecord sample_frame(const kvh::Host &host, const Trace &trace, double frame, double seconds) {
  FrameRecord rec;
  rec.frame = frame;
  rec.seconds = seconds;
  std::vector<kvh::Mat4> worlds = host.world_matrices(trace.objects);
  for (size_t i = 0; i < trace.objects.size(); ++i) {
    kvh::Obj o = trace.objects[i];
    Pose p;
    if (host.exists(o)) {
      const kvh::Mat4 &m = worlds[i];
      p.position = {m.m[0][3], m.m[1][3], m.m[2][3]};
      p.rotation = kvh::rotation_angles(m);
      p.fade = host.fade_weight(o);
    }
    rec.poses.push_back(p);
  }
  const EffectData *r = record_of_instance(host, trace.instance);
  if (r) {
    WalkSample w;
    w.master = host.world_position(r->Master);
    w.cog = host.world_position(r->COG);
    kvh::Obj feet[2] = {r->FootL, r->FootR};
    for (int i = 0; i < 2; ++i) {
      w.foot[i] = host.world_position(feet[i]);
      w.fade[i] = host.fade_weight(feet[i]);
      w.planted[i] = feet[i] != 0 && (!w.fade[i] || *w.fade[i] == 0.0);
    }
    stride_position(host, trace.stride_sum, trace.instance, r->ATFrames, trace.markers.size(), frame, &w.strides,
                    &w.phase);
    rec.walk = w;
  }
  return rec;
}

std::string trace_csv(const Trace &trace) {
  std::string out = "frame,object,x,y,z,heading,pitch,bank,fade\n";
  for (const FrameRecord &f : trace.frames) {
    std::string frame = number(f.frame);
    for (size_t i = 0; i < f.poses.size() && i < trace.names.size(); ++i) {
      const Pose &p = f.poses[i];
      out += frame + ',' + csv_field(trace.names[i]);
      for (double v : p.position) out += ',' + number(v);
      for (double v : p.rotation) out += ',' + number(v);
      out += ',';
      if (p.fade) out += number(*p.fade);
      out += '\n';
    }
  }
  return out;
}

Summary summarize(const Trace &trace) {
  Summary s;
  s.frames = trace.frames.size();
  double seconds = 0;
  int steps = 0;
  kvh::Vec3 spot[2]{}, previous[2]{};
  bool has_spot[2] = {false, false}, was_planted[2] = {false, false};
  double low[2] = {0, 0}, high[2] = {0, 0};
  for (const FrameRecord &f : trace.frames) {
    seconds += f.seconds;
    if (!f.walk) continue;
    s.has_walk = true;
    for (int i = 0; i < 2; ++i) {
      if (!f.walk->planted[i]) {
        was_planted[i] = false;
        continue;
      }
      const kvh::Vec3 &at = f.walk->foot[i];
      if (was_planted[i]) {
        double d = ground_distance(previous[i], at);
        if (d > s.largest_slide) s.largest_slide = d;
        low[i] = std::min(low[i], at[1]);
        high[i] = std::max(high[i], at[1]);
        s.largest_rise = std::max(s.largest_rise, high[i] - low[i]);
      } else {
        if (has_spot[i] && ground_distance(spot[i], at) > 1e-6) ++steps; /* set down on a new spot */
        spot[i] = at;
        has_spot[i] = true;
        low[i] = high[i] = at[1];
      }
      previous[i] = at;
      was_planted[i] = true;
    }
  }
  s.strides = steps / 2.0;
  s.ms_per_frame = s.frames ? 1000.0 * seconds / static_cast<double>(s.frames) : 0.0;
  return s;
}

std::string summary_text(const Summary &s) {
  char buf[512];
  if (s.has_walk)
    std::snprintf(buf, sizeof buf,
                  "frames played:            %zu\n"
                  "strides walked:           %.1f\n"
                  "largest foot slide while planted: %.3g (along the ground)\n"
                  "largest foot lift while planted:  %.3g (the walk's own foot height)\n"
                  "time per frame:           %.3f ms\n",
                  s.frames, s.strides, s.largest_slide, s.largest_rise, s.ms_per_frame);
  else
    std::snprintf(buf, sizeof buf,
                  "frames played:            %zu\n"
                  "time per frame:           %.3f ms\n",
                  s.frames, s.ms_per_frame);
  return buf;
}

}  // namespace kalvern
