/*
 * Turns the host's evaluated state into frame records and reduces those records to CSV, tracks and
 * a text summary. sample_frame expects the host to have been evaluated already; it reads the
 * tracked objects in one batch and looks up the followed instance's rig afresh, so a changed rig
 * shows in the next record. summarize goes through the frames in recorded order, carrying state
 * for each foot, and hands the tracks from walk_tracks to measure_walk. Poses are tied to
 * trace.objects and trace.names by index alone, so those lists must keep their order while frames
 * are held.
 */
#include "trace.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>

#include "measures.h"

namespace kalvern {
namespace {

/* The objects an instance walks, as the host sees them: from the data block the instance writes when the
   scene is saved. */
struct InstanceRig {
  kvh::Obj master = 0, cog = 0, foot[2] = {0, 0}, footsteps = 0, cog_proxy = 0;
  std::vector<kvh::Obj> parts; /* feet, balls and toes that are set */
};

// Makes the host save on each call that gets past the first check, then takes the instance's first
// matching block. A null or deleted instance, or one without such a block, gives nothing; a block
// that lacks some keys still gives a rig.
std::optional<InstanceRig> instance_rig(kvh::Host &host, kvh::Obj instance) {
  if (!instance || !host.exists(instance)) return std::nullopt;
  for (const kvh::SavedInstance &saved : host.save_all()) {
    if (saved.instance != instance) continue;
    for (const kvh::DataBlock &block : saved.blocks) {
      if (block.name != "Gaitline") continue;
      // A missing key, an entry of another kind and an object that no longer exists read as 0, so
      // users of the rig have one test for unset.
      auto obj = [&](const char *key) {
        const kvh::ArgEntry *e = block.find(key);
        return e && e->kind == kvh::ArgEntry::Object && host.exists(e->object) ? e->object : 0;
      };
      InstanceRig rig;
      rig.master = obj("Master");
      rig.cog = obj("COG");
      rig.foot[0] = obj("FootL");
      rig.foot[1] = obj("FootR");
      rig.footsteps = obj("Footsteps");
      rig.cog_proxy = obj("COGProxy");
      // An object named under two keys goes in once. walk_tracks compares a part's sample count
      // with the number of walk frames, so a part listed twice would count 20 samples in 10 frames
      // and be dropped.
      for (const char *key : {"FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR"})
        if (kvh::Obj part = obj(key); part && std::find(rig.parts.begin(), rig.parts.end(), part) == rig.parts.end())
          rig.parts.push_back(part);
      return rig;
    }
  }
  return std::nullopt;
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
    // The child is copied and next advanced before the push below, because growing the stack may
    // move its elements and leave both references dangling.
    kvh::Obj child = children[next++];
    out.push_back(child);
    stack.emplace_back(host.children(child), 0);
  }
}

double ground_distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double dx = a[0] - b[0], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

/* The cycle value of this evaluation: the proxy's the record names first, else any object's. */
std::optional<double> observed_cycle(const kvh::Host &host, kvh::Obj preferred) {
  if (preferred)
    if (auto v = host.cycle_value(preferred)) return v;
  for (kvh::Obj o : host.objects())
    if (auto v = host.cycle_value(o)) return v;
  return std::nullopt;
}

std::string number(double v) {
  char buf[64];
  // Half of the last printed place is the bound: -4e-10 prints as 0.000000000, while -6e-10 keeps
  // its sign and prints as -0.000000001.
  if (std::fabs(v) < 5e-10) v = 0.0; /* no "-0.000000000" */
  std::snprintf(buf, sizeof buf, "%.9f", v);
  return buf;
}

// Quotes a field when it holds a comma, quote or line break, and doubles inner quotes: a"b becomes
// "a""b".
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

std::vector<kvh::Obj> marker_objects(kvh::Host &host, kvh::Obj instance) {
  std::vector<kvh::Obj> markers;
  std::optional<InstanceRig> r = instance_rig(host, instance);
  if (r && r->footsteps) descendants(host, r->footsteps, markers);
  return markers;
}

// The Footsteps object itself comes first and its descendants follow, so this list has an entry
// that marker_objects leaves out.
std::vector<kvh::Vec3> instance_markers(kvh::Host &host, kvh::Obj instance) {
  std::vector<kvh::Vec3> out;
  std::optional<InstanceRig> r = instance_rig(host, instance);
  if (!r || !r->footsteps) return out;
  std::vector<kvh::Obj> markers{r->footsteps};
  descendants(host, r->footsteps, markers);
  for (const kvh::Mat4 &m : host.keyed_world_matrices(markers, 0.0)) out.push_back({m.m[0][3], m.m[1][3], m.m[2][3]});
  return out;
}

FrameRecord sample_frame(kvh::Host &host, const Trace &trace, double frame, double seconds) {
  FrameRecord rec;
  rec.frame = frame;
  rec.seconds = seconds;
  std::vector<kvh::Mat4> worlds = host.world_matrices(trace.objects);
  for (size_t i = 0; i < trace.objects.size(); ++i) {
    kvh::Obj o = trace.objects[i];
    Pose p;
    // A deleted object keeps the default zero pose but is still appended, so pose i goes on
    // belonging to tracked object i.
    if (host.exists(o)) {
      const kvh::Mat4 &m = worlds[i];
      p.position = {m.m[0][3], m.m[1][3], m.m[2][3]};
      p.rotation = kvh::rotation_angles(m);
      p.fade = host.fade_weight(o);
    }
    rec.poses.push_back(p);
  }
  std::optional<InstanceRig> r = instance_rig(host, trace.instance);
  if (r) {
    WalkSample w;
    w.master = host.world_position(r->master);
    w.cog = host.world_position(r->cog);
    w.master_rotation = kvh::rotation_angles(host.world_matrix(r->master));
    for (kvh::Obj part : r->parts) w.parts.push_back({part, host.world_position(part)});
    const kvh::Obj *feet = r->foot;
    for (int i = 0; i < 2; ++i) {
      w.foot[i] = host.world_position(feet[i]);
      w.fade[i] = host.fade_weight(feet[i]);
      // The weight must be exactly 0 or absent: 0.001 already counts as lifted. An unset foot is
      // not planted, though it has no weight either.
      w.planted[i] = feet[i] != 0 && (!w.fade[i] || *w.fade[i] == 0.0);
    }
    w.cycle = observed_cycle(host, r->cog_proxy);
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
    // Added before frames without a walk are skipped, since the average below divides by the count
    // of all frames.
    seconds += f.seconds;
    if (!f.walk) continue;
    s.has_walk = true;
    for (int i = 0; i < 2; ++i) {
      if (!f.walk->planted[i]) {
        was_planted[i] = false;
        continue;
      }
      const kvh::Vec3 &at = f.walk->foot[i];
      // Slide compares neighbouring samples, while rise spans the whole plant: heights 0, 0.02 and
      // -0.01 give a rise of 0.03.
      if (was_planted[i]) {
        double d = ground_distance(previous[i], at);
        if (d > s.largest_slide) s.largest_slide = d;
        low[i] = std::min(low[i], at[1]);
        high[i] = std::max(high[i], at[1]);
        s.largest_rise = std::max(s.largest_rise, high[i] - low[i]);
      } else {
        // The first plant of a foot sets its spot without counting a step. If both feet then come
        // down once on new spots, steps is 2 and strides 1.0.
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
  s.contact_height = trace.contact_height;
  if (s.has_walk) s.measures = measure_walk(walk_tracks(trace), trace.contact_height);
  return s;
}

WalkTracks walk_tracks(const Trace &trace) {
  WalkTracks w;
  for (const FrameRecord &f : trace.frames) {
    if (!f.walk) continue;
    const WalkSample &s = *f.walk;
    w.frames.push_back(f.frame);
    w.master.position.push_back(s.master);
    w.master.rotation.push_back(s.master_rotation);
    for (int i = 0; i < 2; ++i) {
      w.foot[i].position.push_back(s.foot[i]);
      w.foot[i].fade.push_back(s.fade[i]);
    }
  }
  /* A foot part counts when every recorded frame of the walk has it (the rig may change between plays). */
  std::map<kvh::Obj, Track> parts;
  std::map<kvh::Obj, size_t> seen;
  for (const FrameRecord &f : trace.frames)
    if (f.walk)
      for (const auto &[part, at] : f.walk->parts) {
        parts[part].position.push_back(at);
        ++seen[part];
      }
  // Samples carry no frame number of their own, so a part seen in 8 of 10 walk frames could not be
  // lined up with w.frames and is left out.
  for (auto &[part, track] : parts)
    if (seen[part] == w.frames.size()) w.parts.push_back(std::move(track));
  return w;
}

std::string summary_text(const Summary &s) {
  char buf[512];
  if (!s.has_walk) {
    std::snprintf(buf, sizeof buf,
                  "frames played:                      %zu\n"
                  "time per frame:                     %.3f ms\n",
                  s.frames, s.ms_per_frame);
    return buf;
  }
  std::snprintf(buf, sizeof buf,
                "frames played:                      %zu\n"
                "strides walked:                     %.1f\n",
                s.frames, s.strides);
  // The sum copies buf into a new string, which lets buf be reused for the closing lines.
  std::string out = buf + measures_text(s.measures, s.contact_height);
  std::snprintf(buf, sizeof buf,
                "largest foot lift while planted:    %.3g (the walk's own foot height)\n"
                "time per frame:                     %.3f ms\n",
                s.largest_rise, s.ms_per_frame);
  return out + buf;
}

}  // namespace kalvern
