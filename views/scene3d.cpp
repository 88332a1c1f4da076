#include "scene3d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>

namespace kalvern {
namespace {

using kvh::Vec3;

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3 &a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
bool finite(const Vec3 &a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

Quat normalized(Quat q) {
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > 0) || !std::isfinite(n)) return Quat{};
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

/* The turn whose matrix has the columns x, y, z (orthonormal, right-handed). */
Quat quat_from_axes(const Vec3 &x, const Vec3 &y, const Vec3 &z) {
  double trace = x[0] + y[1] + z[2];
  Quat q;
  if (trace > 0) {
    double s = 2 * std::sqrt(trace + 1);
    q = {(y[2] - z[1]) / s, (z[0] - x[2]) / s, (x[1] - y[0]) / s, s / 4};
  } else if (x[0] > y[1] && x[0] > z[2]) {
    double s = 2 * std::sqrt(1 + x[0] - y[1] - z[2]);
    q = {s / 4, (y[0] + x[1]) / s, (z[0] + x[2]) / s, (y[2] - z[1]) / s};
  } else if (y[1] > z[2]) {
    double s = 2 * std::sqrt(1 + y[1] - x[0] - z[2]);
    q = {(y[0] + x[1]) / s, s / 4, (z[1] + y[2]) / s, (z[0] - x[2]) / s};
  } else {
    double s = 2 * std::sqrt(1 + z[2] - x[0] - y[1]);
    q = {(z[0] + x[2]) / s, (z[1] + y[2]) / s, s / 4, (x[1] - y[0]) / s};
  }
  return normalized(q);
}

/* A turn taking +Y onto d and +Z towards facing (its part across d), so a
   drawn limb keeps its faces to the front however it swings. */
Quat turn_along(const Vec3 &d, const Vec3 &facing) {
  double n = length(d);
  if (!(n > 1e-12)) return Quat{};
  Vec3 y = scaled(d, 1 / n);
  Vec3 z = sub(facing, scaled(y, dot(facing, y)));
  if (!(length(z) > 1e-9)) z = cross(std::fabs(y[1]) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}, y);
  z = scaled(z, 1 / length(z));
  return quat_from_axes(cross(y, z), y, z);
}

struct WorldPose {
  Vec3 position{};
  Quat rotation{};
};

WorldPose world_pose(const Pose &p) { return {p.position, quat_from_angles(p.rotation)}; }

/* The pose of child in parent's space. */
WorldPose relative(const WorldPose &parent, const WorldPose &child) {
  Quat inv = quat_conj(parent.rotation);
  return {quat_rotate(inv, sub(child.position, parent.position)), normalized(quat_mul(inv, child.rotation))};
}

bool same_position(const Vec3 &a, const Vec3 &b, double tol) {
  for (int c = 0; c < 3; ++c)
    if (!(std::fabs(a[c] - b[c]) <= tol)) return false;
  return true;
}

/* Left or right by the rig's naming ("_L", "Left"), for the figure's colours. */
int side_of(const std::string &name) {
  auto ends = [&](const char *s) {
    size_t n = std::char_traits<char>::length(s);
    return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
  };
  if (ends("_L") || name.find("Left") != std::string::npos) return -1;
  if (ends("_R") || name.find("Right") != std::string::npos) return 1;
  return 0;
}

std::vector<kvh::Obj> default_objects(const kvh::Host &host) {
  std::vector<kvh::Obj> out;
  const auto &instances = host.instances();
  for (kvh::Obj o : host.objects()) {
    if (host.draw_mode(o) == "NONE" || host.type(o) == "Slider") continue;
    if (std::find(instances.begin(), instances.end(), o) != instances.end()) continue;
    out.push_back(o);
  }
  return out;
}

void descendants(const kvh::Host &host, kvh::Obj o, std::vector<kvh::Obj> &out) {
  for (kvh::Obj c : host.children(o)) {
    out.push_back(c);
    descendants(host, c, out);
  }
}

/* The scene objects the recorded marker positions belong to: an object standing
   on the first marker whose descendants, depth first, stand on the rest.  Empty
   when none does. */
std::vector<kvh::Obj> marker_objects(const kvh::Host &host, const std::vector<Vec3> &markers) {
  if (markers.empty()) return {};
  for (kvh::Obj o : host.objects()) {
    if (host.channel_count(o) <= 12) continue;
    std::vector<kvh::Obj> row{o};
    descendants(host, o, row);
    if (row.size() < markers.size()) continue;
    bool all = true;
    for (size_t i = 0; i < markers.size() && all; ++i)
      all = same_position(host.keyed_world_position(row[i], 0.0), markers[i], 1e-9);
    if (all) {
      row.resize(markers.size());
      return row;
    }
  }
  return {};
}

/* The rig's parts as the instance names them in the data block it saves
   ("Gaitline"), as the host sees them. */
struct RigParts {
  kvh::Obj cog = 0, hip = 0, foot[2] = {0, 0}, ball[2] = {0, 0}, toe[2] = {0, 0};
};

RigParts rig_parts(kvh::Host &host, kvh::Obj instance) {
  RigParts rig;
  std::optional<kvh::DataBlock> block = instance_block(host, instance);
  if (!block) return rig;
  auto obj = [&](const char *key) { return block_object(host, *block, key); };
  rig.cog = obj("COG");
  rig.hip = obj("Hip");
  rig.foot[0] = obj("FootL");
  rig.foot[1] = obj("FootR");
  rig.ball[0] = obj("BallL");
  rig.ball[1] = obj("BallR");
  rig.toe[0] = obj("ToeL");
  rig.toe[1] = obj("ToeR");
  return rig;
}

/* The single-precision number nearest v: a value beyond their range is the
   largest of them, not an infinity (not a number stays one). */
float as_float(double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

/* What a glTF file holds as single-precision numbers kept within their
   range: a walk carried far off by a damaged value is still written, at the
   edge of what the file can say, and the count of the values moved is noted. */
void keep_in_float_range(Scene3D &scene) {
  size_t moved = 0;
  auto keep = [&](double &v) {
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
      v = as_float(v);
      ++moved;
    }
  };
  for (SceneNode &n : scene.nodes) {
    for (auto *list : {&n.translation, &n.scale, &n.bones})
      for (Vec3 &p : *list)
        for (double &v : p) keep(v);
    for (auto *offset : {&n.sole, &n.toe})
      if (*offset)
        for (double &v : **offset) keep(v);
  }
  for (double &t : scene.times) keep(t);
  if (moved)
    scene.notes.push_back(std::to_string(moved) + " value" + (moved == 1 ? " lies" : "s lie") +
                          " beyond the range of the file's numbers (3.4e38) and " + (moved == 1 ? "is" : "are") +
                          " written as its largest");
}

/* The keys to write: the recorded frames in frame order, the last recording of
   a frame played twice; times in seconds, from 0 when frames before 0 were played. */
void choose_keys(const Trace &trace, double fps, std::vector<size_t> *keys, Scene3D *scene) {
  std::vector<size_t> order(trace.frames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return trace.frames[a].frame < trace.frames[b].frame; });
  bool repeated = false, unordered = false;
  for (size_t i = 1; i < trace.frames.size(); ++i)
    if (trace.frames[i].frame < trace.frames[i - 1].frame) unordered = true;
  double first = order.empty() ? 0 : trace.frames[order.front()].frame;
  double offset = first < 0 ? first : 0;
  for (size_t idx : order) {
    double t = (trace.frames[idx].frame - offset) / fps;
    /* keys closer than a float tells apart are one key: the later recording wins */
    if (!keys->empty() && as_float(t) <= as_float(scene->times.back())) {
      repeated = true;
      keys->back() = idx;
      scene->frames.back() = trace.frames[idx].frame;
      continue;
    }
    keys->push_back(idx);
    scene->frames.push_back(trace.frames[idx].frame);
    scene->times.push_back(t);
  }
  if (unordered) scene->notes.push_back("the frames were played out of order: the keys are in frame order");
  if (repeated) scene->notes.push_back("frames played more than once are keyed once, as last played");
  if (offset < 0) scene->notes.push_back("frames before 0 were played: the animation starts at the first played frame");
}

/* The drawn person's proportions, from its standing height H (the centre of
   gravity over the feet in the keyed pose at frame 0), in metres. */
struct PersonShape {
  double height = 0;       /* H; 0 when the walk has no standing rig to measure */
  double hip_half = 0;     /* the hips either side of the pelvis: 0.095 H */
  double thigh = 0, shin = 0; /* each half the standing hip-to-ankle distance */
};

/* Sizes of the drawn person beyond its proportions (PersonShape), in metres. */
constexpr double kThighHalf = 0.055, kShinHalf = 0.045;
/* The ankle is drawn this far above the foot's point, on top of its sole
   (gltf_write.cpp draws the sole as thick), turned with the foot. */
constexpr double kAnkleHeight = 0.05;

/* What the person's legs and feet are drawn from: the recorded nodes of the
   rig's parts (-1 when a part was not recorded). */
struct PersonNodes {
  int pelvis = -1; /* the hip's node, else the centre of gravity's */
  int foot[2] = {-1, -1}, ball[2] = {-1, -1}, toe[2] = {-1, -1};
};

/* The standing person: H, the hips, the legs' lengths, and which side of the
   pelvis each foot's hip is on (+1 along its X, -1 against), from the keyed
   pose at frame 0, which is the rig as built (the walk poses it only while
   it evaluates).  Height 0 when there is no standing rig to measure. */
PersonShape measure_person(const kvh::Host &host, const RigParts &rig, int side_sign[2]) {
  PersonShape shape;
  side_sign[0] = 1;
  side_sign[1] = -1;
  if (!rig.cog || !rig.foot[0] || !rig.foot[1]) return shape;
  kvh::Obj pelvis_obj = rig.hip ? rig.hip : rig.cog;
  Vec3 cog = host.keyed_world_position(rig.cog, 0.0);
  kvh::Mat4 pm = host.keyed_world_matrix(pelvis_obj, 0.0);
  Vec3 pelvis{pm.m[0][3], pm.m[1][3], pm.m[2][3]};
  Quat turn = quat_from_angles(kvh::rotation_angles(pm));
  Vec3 across = quat_rotate(turn, {1, 0, 0});
  Vec3 feet[2];
  for (int f = 0; f < 2; ++f) {
    kvh::Mat4 fm = host.keyed_world_matrix(rig.foot[f], 0.0);
    feet[f] = add({fm.m[0][3], fm.m[1][3], fm.m[2][3]},
                  quat_rotate(quat_from_angles(kvh::rotation_angles(fm)), {0, kAnkleHeight, 0}));
  }
  double height = cog[1] - (feet[0][1] + feet[1][1]) / 2 + kAnkleHeight;
  if (!(height > 1e-3) || !std::isfinite(height) || !finite(pelvis) || !finite(across)) return shape;
  /* each foot's hip on its own side; feet that stand on one line keep left +X, right -X */
  double a0 = dot(sub(feet[0], pelvis), across), a1 = dot(sub(feet[1], pelvis), across);
  if (a0 != a1) {
    side_sign[0] = a0 > a1 ? 1 : -1;
    side_sign[1] = -side_sign[0];
  }
  shape.height = height;
  shape.hip_half = 0.095 * height;
  /* Standing, the feet are under the hips: only the height and the width
     between hip and foot count, not how far the pelvis stands ahead. */
  double reach = 0;
  for (int f = 0; f < 2; ++f) {
    double wide = std::fabs(dot(sub(feet[f], pelvis), across)) - shape.hip_half;
    reach += std::hypot(pelvis[1] - feet[f][1], wide) / 2;
  }
  if (!(reach > 1e-3) || !std::isfinite(reach)) return PersonShape{};
  shape.thigh = shape.shin = reach / 2;
  return shape;
}

/* A marker's turn when the scene has no object for it: the way the row
   runs past it, from the marker before to the one after. */
Quat travel_turn(const std::vector<Vec3> &markers, size_t m) {
  size_t a = m > 0 ? m - 1 : m, b = m + 1 < markers.size() ? m + 1 : m;
  Vec3 d = sub(markers[b], markers[a]);
  double h = std::atan2(-d[0], -d[2]);
  if (a == b || !(std::hypot(d[0], d[2]) > 1e-9)) return Quat{};
  return {0, std::sin(h / 2), 0, std::cos(h / 2)};
}

/* Under a raised marker, a step: a tread box from the ground up to it,
   facing the way the row runs, in the marker's colour.  The marker is where
   the ankle stands, so the tread reaches further ahead than behind: the foot
   from heel to toe stands on it. */
constexpr double kStepAcross = 0.36, kStepAlong = 0.34, kStepAhead = 0.06, kRaised = 0.002;

void add_step(Scene3D &scene, size_t m, const std::string &marker_name) {
  const Vec3 &at = scene.markers[m];
  if (!(at[1] > kRaised) || !finite(at)) return;
  SceneNode step;
  step.name = marker_name + " step (drawn)";
  step.shape = SceneNode::Step;
  step.side = m % 2 == 0 ? -1 : 1;
  Quat turn = travel_turn(scene.markers, m);
  Vec3 ahead = quat_rotate(turn, {0, 0, -kStepAhead});
  step.translation.push_back({at[0] + ahead[0], 0, at[2] + ahead[2]});
  step.rotation.push_back(turn);
  step.scale.push_back({kStepAcross, at[1], kStepAlong});
  scene.nodes.push_back(std::move(step));
}

/* The drawn person: the pelvis bar, each leg's thigh and shin from its hip
   through the knee to the ankle, each foot's sole and toe. */
void add_person(kvh::Host &host, const Trace &trace, const std::vector<size_t> &keys,
                const std::vector<std::vector<WorldPose>> &world, const std::map<kvh::Obj, int> &index_of,
                std::set<std::string> &taken, Scene3D *scene) {
  RigParts rig = rig_parts(host, trace.instance);
  int side_sign[2];
  PersonShape shape = measure_person(host, rig, side_sign);
  auto node_of = [&](kvh::Obj o) {
    auto it = index_of.find(o);
    return o && it != index_of.end() ? it->second : -1;
  };
  std::vector<SceneNode> &nodes = scene->nodes;
  PersonNodes at;
  at.pelvis = node_of(rig.hip) >= 0 ? node_of(rig.hip) : node_of(rig.cog);
  /* A standing height to size the feet by when the rig gives none. */
  double height = shape.height > 0 ? shape.height : 0.95;
  auto drop_bone = [](SceneNode &n, const Vec3 &to) {
    std::erase_if(n.bones, [&](const Vec3 &b) { return same_position(b, to, 1e-9); });
  };
  auto within = [&](int n, int ancestor) {
    for (int guard = 0; n >= 0 && guard <= static_cast<int>(nodes.size()); n = nodes[n].parent, ++guard)
      if (n == ancestor) return true;
    return false;
  };
  for (int f = 0; f < 2; ++f) {
    at.foot[f] = node_of(rig.foot[f]);
    at.ball[f] = node_of(rig.ball[f]);
    at.toe[f] = node_of(rig.toe[f]);
    /* The walk places the foot through a parent null of its own: the foot that
       turns (heel and toe) is the one the ball hangs from, below it. */
    if (at.ball[f] >= 0) {
      int holder = nodes[at.ball[f]].parent;
      if (holder >= 0 && (at.foot[f] < 0 || within(holder, at.foot[f]))) at.foot[f] = holder;
    }
    if (at.foot[f] >= 0 && at.foot[f] != at.pelvis) {
      SceneNode &foot = nodes[at.foot[f]];
      Vec3 front{0, 0, -0.126 * height};
      if (at.ball[f] >= 0 && nodes[at.ball[f]].parent == at.foot[f]) front = nodes[at.ball[f]].translation.front();
      if (!(length(front) > 1e-3)) front = {0, 0, -0.126 * height};
      foot.sole = front;
      drop_bone(foot, front);
    }
    if (at.ball[f] >= 0 && at.ball[f] != at.foot[f]) {
      SceneNode &ball = nodes[at.ball[f]];
      Vec3 tip{0, 0, -0.063 * height};
      if (at.toe[f] >= 0 && nodes[at.toe[f]].parent == at.ball[f] && length(nodes[at.toe[f]].translation.front()) > 1e-3) {
        tip = nodes[at.toe[f]].translation.front();
        nodes[at.toe[f]].bare = true;
      }
      ball.toe = tip;
      drop_bone(ball, tip);
    }
  }

  if (!(shape.height > 0)) {
    scene->notes.push_back("the rig has no standing pose to measure (its centre of gravity over its feet at frame 0): "
                           "the legs are not drawn");
    return;
  }
  if (at.pelvis >= 0) nodes[at.pelvis].pelvis = shape.hip_half;
  for (int f = 0; f < 2; ++f) {
    const char *side = f == 0 ? "L" : "R";
    SceneNode thigh, shin;
    for (SceneNode *n : {&thigh, &shin}) {
      n->name = std::string(n == &thigh ? "Thigh " : "Shin ") + side + " (drawn)";
      while (!taken.insert(n->name).second) n->name += "_";
      n->shape = SceneNode::Limb;
      n->animated = true;
      n->side = f == 0 ? -1 : 1;
      n->half = n == &thigh ? kThighHalf : kShinHalf;
    }
    auto limb = [](SceneNode &n, const Vec3 &from, const Vec3 &to, const Vec3 &facing) {
      Vec3 d = sub(to, from);
      n.translation.push_back(from);
      n.rotation.push_back(turn_along(d, facing));
      n.scale.push_back({1, std::max(length(d), 1e-4), 1});
    };
    for (size_t j = 0; j < keys.size(); ++j) {
      const WalkSample &w = *trace.frames[keys[j]].walk;
      WorldPose pelvis = at.pelvis >= 0 ? world[at.pelvis][j] : WorldPose{w.cog, quat_from_angles(w.master_rotation)};
      Vec3 hip = add(pelvis.position, quat_rotate(pelvis.rotation, {side_sign[f] * shape.hip_half, 0, 0}));
      Quat foot_turn = at.foot[f] >= 0 ? world[at.foot[f]][j].rotation : Quat{};
      Vec3 foot = at.foot[f] >= 0 ? world[at.foot[f]][j].position : w.foot[f];
      Vec3 ankle = add(foot, quat_rotate(foot_turn, {0, kAnkleHeight, 0}));
      Vec3 forward = at.foot[f] >= 0 && nodes[at.foot[f]].sole
                         ? quat_rotate(world[at.foot[f]][j].rotation, *nodes[at.foot[f]].sole)
                         : quat_rotate(quat_from_angles(w.master_rotation), {0, 0, -1});
      Vec3 knee = knee_position(hip, ankle, shape.thigh, shape.shin, forward);
      limb(thigh, hip, knee, forward);
      limb(shin, knee, ankle, forward);
    }
    nodes.push_back(std::move(thigh));
    nodes.push_back(std::move(shin));
  }
}

}  // namespace

Vec3 knee_position(const Vec3 &hip, const Vec3 &ankle, double thigh, double shin, const Vec3 &forward) {
  Vec3 leg = sub(ankle, hip);
  double d = length(leg);
  if (!(d > 1e-9)) return add(hip, scaled(forward, thigh / std::max(length(forward), 1e-12)));
  Vec3 along = scaled(leg, 1 / d);
  if (d >= thigh + shin) return add(hip, scaled(leg, thigh / (thigh + shin)));
  double x = (thigh * thigh - shin * shin + d * d) / (2 * d); /* from the hip along the leg */
  double h = std::sqrt(std::max(0.0, thigh * thigh - x * x));
  Vec3 bend = sub(forward, scaled(along, dot(forward, along)));
  double n = length(bend);
  if (!(n > 1e-9)) { /* forward along the leg: bend towards any side across it */
    bend = cross(along, std::fabs(along[1]) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    n = length(bend);
  }
  return add(add(hip, scaled(along, x)), scaled(bend, h / n));
}

Quat quat_mul(const Quat &a, const Quat &b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat quat_conj(const Quat &q) { return {-q.x, -q.y, -q.z, q.w}; }

Vec3 quat_rotate(const Quat &q, const Vec3 &v) {
  Quat r = quat_mul(quat_mul(q, {v[0], v[1], v[2], 0}), quat_conj(q));
  return {r.x, r.y, r.z};
}

Quat quat_from_angles(const Vec3 &hpb) {
  Quat h{0, std::sin(hpb[0] / 2), 0, std::cos(hpb[0] / 2)};
  Quat p{std::sin(hpb[1] / 2), 0, 0, std::cos(hpb[1] / 2)};
  Quat b{0, 0, std::sin(hpb[2] / 2), std::cos(hpb[2] / 2)};
  return normalized(quat_mul(quat_mul(h, p), b));
}

Scene3D build_scene3d(kvh::Host &host, const Trace &trace) {
  Scene3D scene;
  scene.fps = host.fps() > 0 ? host.fps() : 24;
  scene.markers = trace.markers;

  /* Which objects, and their world poses per key. */
  std::vector<kvh::Obj> objects;
  std::vector<std::string> names;
  std::vector<std::vector<WorldPose>> world; /* [object][key] */
  std::vector<size_t> keys;
  if (trace.frames.empty()) {
    objects = trace.objects.empty() ? default_objects(host) : trace.objects;
    for (kvh::Obj o : objects) {
      names.push_back(host.name(o));
      Pose p;
      if (host.exists(o)) { /* the keyed pose at the current frame */
        kvh::Mat4 m = host.keyed_world_matrix(o, host.frame());
        p.position = {m.m[0][3], m.m[1][3], m.m[2][3]};
        p.rotation = kvh::rotation_angles(m);
      }
      world.push_back({world_pose(p)});
    }
    scene.notes.push_back("no frames were played: the file holds the keyed pose of the current frame and no animation");
  } else {
    choose_keys(trace, scene.fps, &keys, &scene);
    for (size_t i = 0; i < trace.objects.size() && i < trace.names.size(); ++i) {
      std::vector<WorldPose> poses;
      for (size_t k : keys) {
        if (i >= trace.frames[k].poses.size()) break;
        poses.push_back(world_pose(trace.frames[k].poses[i]));
      }
      if (poses.size() != keys.size()) {
        scene.notes.push_back(trace.names[i] + " was not recorded in every frame and is left out");
        continue;
      }
      objects.push_back(trace.objects[i]);
      names.push_back(trace.names[i]);
      world.push_back(std::move(poses));
    }
  }
  size_t nkeys = trace.frames.empty() ? 1 : keys.size();
  bool animated = !trace.frames.empty();

  /* The recorded objects, each below its nearest recorded ancestor. */
  std::map<kvh::Obj, int> index_of;
  for (size_t i = 0; i < objects.size(); ++i) index_of.emplace(objects[i], static_cast<int>(i));
  for (size_t i = 0; i < objects.size(); ++i) {
    SceneNode n;
    n.name = names[i];
    n.animated = animated;
    n.side = side_of(n.name);
    n.head = n.name.find("Chest") != std::string::npos;
    n.bare = host.exists(objects[i]) && host.draw_mode(objects[i]) == "NONE"; /* the host does not show it either */
    std::set<kvh::Obj> seen{objects[i]};
    for (kvh::Obj a = host.exists(objects[i]) ? host.parent(objects[i]) : 0; a && seen.insert(a).second;
         a = host.parent(a)) {
      auto it = index_of.find(a);
      if (it != index_of.end()) {
        n.parent = it->second;
        break;
      }
    }
    for (size_t k = 0; k < nkeys; ++k) {
      WorldPose local = n.parent < 0 ? world[i][k] : relative(world[n.parent][k], world[i][k]);
      if (k > 0) { /* the same turn, the nearer sign: a smooth blend between keys */
        const Quat &q = n.rotation.back();
        if (q.x * local.rotation.x + q.y * local.rotation.y + q.z * local.rotation.z + q.w * local.rotation.w < 0)
          local.rotation = {-local.rotation.x, -local.rotation.y, -local.rotation.z, -local.rotation.w};
      }
      n.translation.push_back(local.position);
      n.rotation.push_back(local.rotation);
    }
    scene.nodes.push_back(std::move(n));
  }
  /* A bone to each child that keeps its distance all through. */
  for (SceneNode &child : scene.nodes) {
    if (child.parent < 0) continue;
    const Vec3 &at = child.translation.front();
    bool rigid = length(at) > 1e-3;
    for (const Vec3 &t : child.translation) rigid = rigid && same_position(t, at, 1e-5);
    if (rigid) scene.nodes[child.parent].bones.push_back(at);
  }

  /* The walk: the Master is the recorded object standing where the walk's Master does. */
  bool walk = !trace.frames.empty();
  for (size_t k : keys) walk = walk && trace.frames[k].walk.has_value();
  if (walk) {
    int speed_channel = trace.instance && host.exists(trace.instance) ? host.find_channel(trace.instance, "Speed") : -1;
    for (size_t k : keys) {
      const WalkSample &w = *trace.frames[k].walk;
      WalkKey key;
      key.master = w.master;
      for (int f = 0; f < 2; ++f) {
        key.foot[f] = w.foot[f];
        key.fade[f] = w.fade[f];
      }
      if (speed_channel >= 0) key.speed = host.keyed_value(trace.instance, speed_channel, trace.frames[k].frame);
      scene.walk.push_back(key);
    }
    for (size_t i = 0; i < scene.nodes.size() && scene.master < 0; ++i) {
      bool same = true;
      for (size_t k = 0; k < keys.size() && same; ++k) same = same_position(world[i][k].position, scene.walk[k].master, 1e-12);
      if (same) scene.master = static_cast<int>(i);
    }
    if (scene.master >= 0) {
      scene.nodes[scene.master].shape = SceneNode::Master;
      scene.nodes[scene.master].side = 0;
    }
    std::set<std::string> taken(names.begin(), names.end());
    add_person(host, trace, keys, world, index_of, taken, &scene);
  }

  /* The footstep markers, static, named as in the scene when found there. */
  std::vector<kvh::Obj> marker_objs = marker_objects(host, trace.markers);
  std::map<kvh::Obj, int> marker_index;
  std::map<int, WorldPose> marker_world;
  for (size_t m = 0; m < trace.markers.size(); ++m) {
    kvh::Obj o = m < marker_objs.size() ? marker_objs[m] : 0;
    /* coloured by foot as the picture colours them: the first for the left, then turn about */
    int side = m % 2 == 0 ? -1 : 1;
    auto tracked = index_of.find(o);
    if (o && tracked != index_of.end()) { /* recorded already: it keeps its animation */
      scene.nodes[tracked->second].shape = SceneNode::Marker;
      scene.nodes[tracked->second].side = side;
      add_step(scene, m, scene.nodes[tracked->second].name);
      continue;
    }
    SceneNode n;
    n.shape = SceneNode::Marker;
    n.side = side;
    n.name = o ? host.name(o) : "Marker " + std::to_string(m + 1);
    WorldPose pose{trace.markers[m], Quat{}};
    if (o) {
      kvh::Mat4 w = host.keyed_world_matrix(o, 0.0);
      pose = {trace.markers[m], quat_from_angles(kvh::rotation_angles(w))};
      std::set<kvh::Obj> seen{o};
      for (kvh::Obj a = host.parent(o); a && seen.insert(a).second; a = host.parent(a)) {
        auto it = marker_index.find(a);
        if (it == marker_index.end()) continue;
        n.parent = it->second;
        pose = relative(marker_world[n.parent], pose);
        break;
      }
      marker_index.emplace(o, static_cast<int>(scene.nodes.size()));
      marker_world[static_cast<int>(scene.nodes.size())] = {trace.markers[m], quat_from_angles(kvh::rotation_angles(w))};
    }
    n.translation.push_back(pose.position);
    n.rotation.push_back(pose.rotation);
    std::string name = n.name;
    scene.nodes.push_back(std::move(n));
    add_step(scene, m, name);
  }

  /* The ground grid under everything that walked. */
  SceneNode grid;
  grid.name = "Ground grid";
  grid.shape = SceneNode::Grid;
  grid.translation.push_back({0, 0, 0});
  grid.rotation.push_back(Quat{});
  Vec3 lo{-1, 0, -1}, hi{1, 0, 1};
  auto extend = [&](const Vec3 &p) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[2]) || std::fabs(p[0]) > 1e4 || std::fabs(p[2]) > 1e4) return;
    lo[0] = std::min(lo[0], p[0] - 1);
    lo[2] = std::min(lo[2], p[2] - 1);
    hi[0] = std::max(hi[0], p[0] + 1);
    hi[2] = std::max(hi[2], p[2] + 1);
  };
  for (const Vec3 &m : trace.markers) extend(m);
  for (const WalkKey &k : scene.walk) extend(k.master);
  for (const auto &poses : world)
    if (!poses.empty()) extend(poses.front().position);
  grid.low = lo;
  grid.high = hi;
  scene.nodes.push_back(std::move(grid));
  keep_in_float_range(scene);
  return scene;
}

}  // namespace kalvern
