/*
 * Samples a played scene frame by frame into records, then writes them as CSV or boils them down
 * to a summary. sample_frame finds the walk's objects through the instance's saved data block and
 * stores their poses; trace_csv and walk_tracks both read these stored records and do not go back
 * to the host. walk_tracks rounds each value as the CSV does, so that measuring a live trace and
 * measuring its CSV start from the same numbers. The trace's objects and ground markers have to be
 * set before sampling, since poses and ground heights are worked out then.
 */
#include "trace.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "measures.h"

namespace kalvern {
namespace {

/* The objects an instance walks, as the host sees them: from the data block the instance writes when the
   scene is saved. */
struct InstanceRig {
  kvh::Obj master = 0, cog = 0, foot[2] = {0, 0}, footsteps = 0, cog_proxy = 0;
  kvh::Obj role[RoleCount] = {}; /* the objects the measures read (0: none); the body is the COG */
};

// None when the instance has no data block. With a block, a key that names no existing object
// leaves its entry 0, so callers must test each object they use.
std::optional<InstanceRig> instance_rig(kvh::Host &host, kvh::Obj instance) {
  std::optional<kvh::DataBlock> block = instance_block(host, instance);
  if (!block) return std::nullopt;
  auto obj = [&](const char *key) { return block_object(host, *block, key); };
  InstanceRig rig;
  rig.master = obj("Master");
  rig.cog = obj("COG");
  rig.foot[0] = obj("FootL");
  rig.foot[1] = obj("FootR");
  rig.footsteps = obj("Footsteps");
  rig.cog_proxy = obj("COGProxy");
  /* The block's keys, in role order: the body is the COG. */
  const char *const keys[RoleCount] = {"Master", "COG", "Hip", "FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR"};
  for (int r = 0; r < RoleCount; ++r) rig.role[r] = obj(keys[r]);
  return rig;
}

/* Depth first, each child before its siblings, with a stack of its own
   rather than the program's: footstep markers may be chained thousands deep. */
void descendants(const kvh::Host &host, kvh::Obj object, std::vector<kvh::Obj> &out) {
  // Each entry is a list of children and the index of the next one to visit. For A with children B
  // and D, and C under B, the result is B, C, D; the starting object itself is not added.
  std::vector<std::pair<std::vector<kvh::Obj>, size_t>> stack;
  stack.emplace_back(host.children(object), 0);
  while (!stack.empty()) {
    auto &[children, next] = stack.back();
    if (next == children.size()) {
      stack.pop_back();
      continue;
    }
    // The child is copied and the index moved on before the push below: emplace_back may move the
    // stack's storage, after which the references children and next are no longer valid.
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

/* World matrices from the objects' setup values, each worked out once per
   recorded frame: the objects of a deep chain share their parents' and the
   chain is walked once, not once for every object on it. */
using RestWorlds = std::unordered_map<kvh::Obj, kvh::Mat4>;

// Climbs from the object to its nearest ancestor already in known, or to the top, then multiplies
// back down and stores each world on the way. The returned reference lives in known; an
// unordered_map keeps references to its elements valid while it grows, so above also survives the
// emplace calls.
const kvh::Mat4 &rest_world(const kvh::Host &host, kvh::Obj object, RestWorlds &known) {
  static const kvh::Mat4 identity = kvh::mat_identity();
  std::vector<kvh::Obj> chain;
  const kvh::Mat4 *above = &identity;
  // The limit on the chain makes the climb end even if the parents form a loop.
  for (kvh::Obj o = object; o && host.exists(o) && chain.size() < 100000; o = host.parent(o)) {
    auto it = known.find(o);
    if (it != known.end()) {
      above = &it->second;
      break;
    }
    chain.push_back(o);
  }
  // From the highest ancestor down, because each world needs its parent's first. An object with
  // fewer than nine channels is stored with its parent's world unchanged.
  for (size_t i = chain.size(); i-- > 0;) {
    kvh::Mat4 world = *above;
    if (host.channel_count(chain[i]) >= 9) { /* sliders and instances have no transform of their own */
      double c[9];
      for (int k = 0; k < 9; ++k) c[k] = host.static_value(chain[i], k);
      world = kvh::mat_mul(world, kvh::local_matrix(c));
    }
    above = &known.emplace(chain[i], world).first->second;
  }
  return *above;
}

/* An object's world pose from its setup values, through its parents' setup values. */
RestPose rest_pose(const kvh::Host &host, kvh::Obj object, RestWorlds &known) {
  const kvh::Mat4 &world = rest_world(host, object, known);
  return {{world.m[0][3], world.m[1][3], world.m[2][3]}, kvh::rotation_angles(world)};
}

// An object that no longer exists gives a default pose instead of being left out, so that poses[i]
// still belongs to trace.objects[i].
Pose pose_of(const kvh::Host &host, const Trace &trace, kvh::Obj o, const kvh::Mat4 &m, RestWorlds &known) {
  Pose p;
  if (!host.exists(o)) return p;
  p.position = {m.m[0][3], m.m[1][3], m.m[2][3]};
  p.rotation = kvh::rotation_angles(m);
  p.fade = host.fade_weight(o);
  p.ground = trace.ground.height_under(p.position);
  p.rest = rest_pose(host, o, known);
  return p;
}

// Passes each number through the CSV's text form and back; an unset fade or rest pose stays unset.
RoleSample kept_sample(const RoleSample &s) {
  RoleSample k = s;
  for (int i = 0; i < 3; ++i) {
    k.position[i] = as_kept_in_csv(s.position[i]);
    k.rotation[i] = as_kept_in_csv(s.rotation[i]);
    if (k.rest) {
      k.rest->position[i] = as_kept_in_csv(s.rest->position[i]);
      k.rest->rotation[i] = as_kept_in_csv(s.rest->rotation[i]);
    }
  }
  if (k.fade) k.fade = as_kept_in_csv(*s.fade);
  k.ground = as_kept_in_csv(s.ground);
  return k;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: Foot "L" becomes "Foot ""L""".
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

std::optional<kvh::DataBlock> instance_block(kvh::Host &host, kvh::Obj instance) {
  if (!instance || !host.exists(instance)) return std::nullopt;
  for (const kvh::SavedInstance &saved : host.save_all()) {
    if (saved.instance != instance) continue;
    for (const kvh::DataBlock &block : saved.blocks)
      if (block.name == "Gaitline") return block;
  }
  return std::nullopt;
}

kvh::Obj block_object(const kvh::Host &host, const kvh::DataBlock &block, const char *key) {
  const kvh::ArgEntry *e = block.find(key);
  // The result is 0 for a missing key, for an entry of another kind and for an object that is
  // gone.
  return e && e->kind == kvh::ArgEntry::Object && host.exists(e->object) ? e->object : 0;
}

std::vector<kvh::Obj> marker_objects(kvh::Host &host, kvh::Obj instance) {
  std::vector<kvh::Obj> markers;
  std::optional<InstanceRig> r = instance_rig(host, instance);
  if (r && r->footsteps) descendants(host, r->footsteps, markers);
  return markers;
}

// World positions at time 0, with the Footsteps object itself first and its descendants after it
// in depth-first order. GroundMarkers settles ties by order, so this order must be kept.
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
  std::optional<InstanceRig> r = instance_rig(host, trace.instance);
  // A body chosen for the trace takes the place of the COG, as long as it still exists.
  if (r && trace.body && host.exists(trace.body)) r->role[RoleBody] = trace.body;
  /* One pass over the tracked objects and the walk's: a role's values are its row's in the CSV. */
  std::vector<kvh::Obj> objects = trace.objects;
  // Roles without an object are added too, as 0, so that role k is found at trace.objects.size() +
  // k. With 5 tracked objects the hip, role 2, is at 7; leaving out the zeros would shift the
  // roles after them.
  if (r) objects.insert(objects.end(), std::begin(r->role), std::end(r->role));
  std::vector<kvh::Mat4> worlds = host.world_matrices(objects);
  // Shared by all poses of this frame and made anew for the next, so a changed setup value is
  // picked up.
  RestWorlds rest_worlds;
  for (size_t i = 0; i < trace.objects.size(); ++i) rec.poses.push_back(pose_of(host, trace, trace.objects[i], worlds[i], rest_worlds));
  if (r) {
    WalkSample w;
    w.master = host.world_position(r->master);
    w.cog = host.world_position(r->cog);
    w.master_rotation = kvh::rotation_angles(host.world_matrix(r->master));
    for (int k = 0; k < RoleCount; ++k) {
      kvh::Obj o = r->role[k];
      if (!o) continue;
      Pose p = pose_of(host, trace, o, worlds[trace.objects.size() + static_cast<size_t>(k)], rest_worlds);
      // The id is the object's handle, which trace_csv compares with trace.objects to find the
      // roles of a row.
      w.role[k] = RoleSample{static_cast<long long>(o), p.position, p.rotation, p.fade, p.ground, p.rest};
    }
    const kvh::Obj *feet = r->foot;
    for (int i = 0; i < 2; ++i) {
      w.foot[i] = host.world_position(feet[i]);
      w.fade[i] = host.fade_weight(feet[i]);
      // Planted means that the foot exists and has either no fade at all or a fade of exactly 0.
      w.planted[i] = feet[i] != 0 && (!w.fade[i] || *w.fade[i] == 0.0);
    }
    w.cycle = observed_cycle(host, r->cog_proxy);
    if (int speed = host.find_channel(trace.instance, "Speed"); speed >= 0)
      w.speed = host.keyed_value(trace.instance, speed, frame);
    rec.walk = w;
  }
  return rec;
}

const char *const kCsvHeader =
    "frame,object,x,y,z,heading,pitch,bank,fade,ground,rest_x,rest_y,rest_z,rest_heading,rest_pitch,rest_bank,role,speed";

std::string csv_number(double v) {
  char buf[64];
  // Half of the ninth decimal: -3e-10 would print as a negative zero, so it is written as plain
  // zero.
  if (std::fabs(v) < 5e-10) v = 0.0; /* no "-0.000000000" */
  std::snprintf(buf, sizeof buf, "%.9f", v);
  return buf;
}

// The value a reader gets back from the CSV: 0.1234567894 becomes 0.123456789.
double as_kept_in_csv(double v) {
  if (!std::isfinite(v)) return v; /* as the reader takes "nan" and "inf" back, whatever the C library writes */
  return std::strtod(csv_number(v).c_str(), nullptr);
}

std::string trace_csv(const Trace &trace) {
  std::string out = std::string(kCsvHeader) + "\n";
  for (const FrameRecord &f : trace.frames) {
    std::string frame = csv_number(f.frame);
    for (size_t i = 0; i < f.poses.size() && i < trace.names.size(); ++i) {
      const Pose &p = f.poses[i];
      out += frame + ',' + csv_field(trace.names[i]);
      for (double v : p.position) out += ',' + csv_number(v);
      for (double v : p.rotation) out += ',' + csv_number(v);
      out += ',';
      if (p.fade) out += csv_number(*p.fade);
      out += ',' + csv_number(p.ground);
      for (double v : p.rest.position) out += ',' + csv_number(v);
      for (double v : p.rest.rotation) out += ',' + csv_number(v);
      // Role names are joined by single spaces, the separator roles_of_row splits at. An object
      // with several roles has them all in its one row.
      std::string roles;
      bool master = false;
      if (f.walk && i < trace.objects.size())
        for (int r = 0; r < RoleCount; ++r)
          if (f.walk->role[r] && f.walk->role[r]->id == static_cast<long long>(trace.objects[i])) {
            roles += (roles.empty() ? "" : " ") + std::string(kRoleNames[r]);
            master = master || r == RoleMaster;
          }
      out += ',' + roles + ',';
      // The speed stands in the Master's row alone, where tracks_from_csv looks for it. The flag
      // is set only when f.walk is present, so the access needs no test of its own.
      if (master && f.walk->speed) out += csv_number(*f.walk->speed);
      out += '\n';
    }
  }
  return out;
}

Summary summarize(const Trace &trace) {
  MeasureSettings settings;
  settings.contact_height = trace.contact_height;
  return summarize(trace, settings);
}

// Counts strides and the lift of planted feet here, straight from the records, and leaves the
// other measures to measure_walk. Time is summed over all frames, also those without a walk, to
// match the frame count it is divided by.
Summary summarize(const Trace &trace, const MeasureSettings &settings) {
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
      // Still planted since the last walk frame: the slide is measured against that frame, the
      // rise over the whole plant. Heights 0.02, 0.05 and 0.01 give a low of 0.01, a high of 0.05
      // and a rise of 0.04.
      if (was_planted[i]) {
        double d = ground_distance(previous[i], at);
        if (d > s.largest_slide) s.largest_slide = d;
        low[i] = std::min(low[i], at[1]);
        high[i] = std::max(high[i], at[1]);
        s.largest_rise = std::max(s.largest_rise, high[i] - low[i]);
      } else {
        // The first plant of a foot is where it starts and is no step. Lifting and setting down on
        // the same spot is none either, which is why spot outlives the lift while was_planted does
        // not.
        if (has_spot[i] && ground_distance(spot[i], at) > 1e-6) ++steps; /* set down on a new spot */
        spot[i] = at;
        has_spot[i] = true;
        low[i] = high[i] = at[1];
      }
      previous[i] = at;
      was_planted[i] = true;
    }
  }
  // One step of each foot makes a stride: a left foot planted on three spots in turn and a right
  // foot on three give 4 steps, so 2 strides.
  s.strides = steps / 2.0;
  s.ms_per_frame = s.frames ? 1000.0 * seconds / static_cast<double>(s.frames) : 0.0;
  s.settings = settings;
  if (s.has_walk) s.measures = measure_walk(walk_tracks(trace), settings);
  return s;
}

// Frames without a walk are left out, so the tracks can have fewer entries than the trace has
// frames; each entry keeps its own frame number.
WalkTracks walk_tracks(const Trace &trace) {
  std::vector<WalkFrame> frames;
  for (const FrameRecord &f : trace.frames) {
    if (!f.walk) continue;
    WalkFrame w;
    w.frame = as_kept_in_csv(f.frame);
    for (int r = 0; r < RoleCount; ++r)
      if (f.walk->role[r]) w.role[r] = kept_sample(*f.walk->role[r]);
    if (f.walk->speed) w.speed = as_kept_in_csv(*f.walk->speed);
    frames.push_back(std::move(w));
  }
  return tracks_from_frames(frames);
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
  // The sum copies buf into a new string, so buf is free to be filled again below.
  std::string out = buf + measures_text(s.measures, s.settings);
  std::snprintf(buf, sizeof buf,
                "largest foot lift while planted:    %.3g (the walk's own foot height)\n"
                "time per frame:                     %.3f ms\n",
                s.largest_rise, s.ms_per_frame);
  return out + buf;
}

std::string summary_json(const Summary &s) {
  nlohmann::ordered_json j;
  j["frames_played"] = s.frames;
  j["ms_per_frame"] = std::isfinite(s.ms_per_frame) ? nlohmann::ordered_json(s.ms_per_frame) : nlohmann::ordered_json(nullptr);
  if (s.has_walk) {
    j["strides_walked"] = s.strides;
    j["largest_planted_lift"] = s.largest_rise;
    // Parsed back from its text so that the measures nest as an object; assigned directly they
    // would become one quoted string.
    j["measures"] = nlohmann::ordered_json::parse(measures_json(s.measures, s.settings));
  } else {
    j["measures"] = nullptr;
  }
  return j.dump(2) + "\n";
}

}  // namespace kalvern
