/*
 * Turns a recorded trace, or the host's keyed pose when nothing was recorded, into a scene of
 * nodes with local translations and rotations per key. build_scene3d first settles the objects,
 * keys and world poses, then nests the objects below their nearest recorded ancestors and adds
 * bones, walk data, legs, markers and a ground grid. Nodes refer to each other by index in
 * scene.nodes, so the recorded objects go in first and in the order of the world table. The
 * quaternion helpers compose with the right-hand factor applied first.
 */
#include "scene3d.h"

#include <algorithm>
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

// A zero, infinite or NaN norm gives the default Quat instead of a division by it; !(n > 0) is
// also true for NaN.
Quat normalized(Quat q) {
  double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > 0) || !std::isfinite(n)) return Quat{};
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

/* The shortest turn taking +Y onto direction d. */
Quat turn_from_up(const Vec3 &d) {
  double n = length(d);
  // A direction this short has no usable heading, so there is nothing to turn towards.
  if (!(n > 1e-12)) return Quat{};
  // For d = (2, 0, 0), u is (1, 0, 0) and the result is (0, 0, -1, 1) over the root of 2: a
  // quarter turn about -Z, which takes +Y to +X.
  Vec3 u = scaled(d, 1 / n);
  // Straight down, the axis vanishes and 1 + u[1] is zero, so a half turn about X is given
  // outright; it takes (0, 1, 0) to (0, -1, 0).
  if (u[1] < -1 + 1e-12) return {1, 0, 0, 0};
  /* axis = Y x u, with the half-angle trick */
  return normalized({u[2], 0.0, -u[0], 1 + u[1]});
}

struct WorldPose {
  Vec3 position{};
  Quat rotation{};
};

WorldPose world_pose(const Pose &p) { return {p.position, quat_from_angles(p.rotation)}; }

/* The pose of child in parent's space. */
WorldPose relative(const WorldPose &parent, const WorldPose &child) {
  // The conjugate is the inverse only for a unit quaternion. The poses passed in hold that:
  // world_pose, quat_from_angles and this function normalize their rotations.
  Quat inv = quat_conj(parent.rotation);
  return {quat_rotate(inv, sub(child.position, parent.position)), normalized(quat_mul(inv, child.rotation))};
}

// Compares axis by axis, so the tolerance is a box and not a distance. A NaN in either position
// fails the <= and counts as different.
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
  // "_L" counts at the end of the name, "Left" anywhere in it. Left is tested first, so
  // "LeftHand_R" gives -1.
  if (ends("_L") || name.find("Left") != std::string::npos) return -1;
  if (ends("_R") || name.find("Right") != std::string::npos) return 1;
  return 0;
}

// The choice for a trace that names no objects: what is drawn, less the sliders and the instances
// themselves.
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

// Puts a parent before its children and a whole branch before the next sibling. marker_objects
// matches markers by this order; o itself is not added here.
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
    // A larger branch may still match: its first markers.size() objects are compared, and the rest
    // is cut off below.
    if (row.size() < markers.size()) continue;
    bool all = true;
    // Row entry i must stand on marker i at frame 0, within 1e-9 on each axis. For markers A, B,
    // C, the object on A needs the next two objects in depth-first order on B and C. The first
    // object in the host's list that fits wins.
    for (size_t i = 0; i < markers.size() && all; ++i)
      all = same_position(host.keyed_world_position(row[i], 0.0), markers[i], 1e-9);
    if (all) {
      row.resize(markers.size());
      return row;
    }
  }
  return {};
}

/* The keys to write: the recorded frames in frame order, the last recording of
   a frame played twice; times in seconds, from 0 when frames before 0 were played. */
void choose_keys(const Trace &trace, double fps, std::vector<size_t> *keys, Scene3D *scene) {
  // Sorting indices leaves the trace untouched. The sort must be stable: frames of equal number
  // stay in recording order, and the merge below relies on that to keep the later one.
  std::vector<size_t> order(trace.frames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return trace.frames[a].frame < trace.frames[b].frame; });
  // Order is checked on the trace as recorded, since the sorted indices no longer show a step
  // back.
  bool repeated = false, unordered = false;
  for (size_t i = 1; i < trace.frames.size(); ++i)
    if (trace.frames[i].frame < trace.frames[i - 1].frame) unordered = true;
  double first = order.empty() ? 0 : trace.frames[order.front()].frame;
  // At 24 frames per second, frames -12, 0 and 12 get the offset -12 and the times 0, 0.5 and 1. A
  // first frame of 10 leaves the offset at 0, so that key sits at 10 / 24.
  double offset = first < 0 ? first : 0;
  for (size_t idx : order) {
    double t = (trace.frames[idx].frame - offset) / fps;
    /* keys closer than a float tells apart are one key: the later recording wins */
    if (!keys->empty() && static_cast<float>(t) <= static_cast<float>(scene->times.back())) {
      repeated = true;
      keys->back() = idx;
      // The merged key keeps its time but takes the later index and frame number, so keys, frames
      // and times stay equally long. Frames recorded as 1, 2, 3, 2 sort to the indices 0, 1, 3, 2;
      // index 3 replaces 1, which leaves 0, 3, 2 and both notes.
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

}  // namespace

// The Hamilton product: turning by the result is turning by b first, then by a. Swapping the
// arguments gives another turn.
Quat quat_mul(const Quat &a, const Quat &b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat quat_conj(const Quat &q) { return {-q.x, -q.y, -q.z, q.w}; }

// Takes v as a quaternion with w = 0. q must have unit length, or the result is scaled by its
// squared length.
Vec3 quat_rotate(const Quat &q, const Vec3 &v) {
  Quat r = quat_mul(quat_mul(q, {v[0], v[1], v[2], 0}), quat_conj(q));
  return {r.x, r.y, r.z};
}

// Angles are in radians: heading about Y, pitch about X, bank about Z. The product applies bank
// first, then pitch, then heading.
Quat quat_from_angles(const Vec3 &hpb) {
  Quat h{0, std::sin(hpb[0] / 2), 0, std::cos(hpb[0] / 2)};
  Quat p{std::sin(hpb[1] / 2), 0, 0, std::cos(hpb[1] / 2)};
  Quat b{0, 0, std::sin(hpb[2] / 2), std::cos(hpb[2] / 2)};
  return normalized(quat_mul(quat_mul(h, p), b));
}

Scene3D build_scene3d(const kvh::Host &host, const Trace &trace) {
  Scene3D scene;
  // The times of the keys are divided by this rate, so one that is not above 0 is replaced.
  scene.fps = host.fps() > 0 ? host.fps() : 24;
  scene.markers = trace.markers;

  /* Which objects, and their world poses per key. */
  std::vector<kvh::Obj> objects;
  // objects, names and world share one index per object, and scene.nodes starts in that same
  // order; an object left out must be left out of all of them.
  std::vector<std::string> names;
  std::vector<std::vector<WorldPose>> world; /* [object][key] */
  std::vector<size_t> keys;
  if (trace.frames.empty()) {
    objects = trace.objects.empty() ? default_objects(host) : trace.objects;
    for (kvh::Obj o : objects) {
      names.push_back(host.name(o));
      Pose p;
      // An object gone from the host keeps the default Pose, so the lists still line up.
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
        // A frame recorded before the object was tracked can hold fewer poses. Stopping leaves
        // poses shorter than keys, which the test below turns into a note and an omission.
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
  // Without frames keys stays empty, yet each object has one pose, so the count is 1.
  size_t nkeys = trace.frames.empty() ? 1 : keys.size();
  bool animated = !trace.frames.empty();

  /* The recorded objects, each below its nearest recorded ancestor. */
  std::map<kvh::Obj, int> index_of;
  // emplace keeps the first index if an object is listed twice.
  for (size_t i = 0; i < objects.size(); ++i) index_of.emplace(objects[i], static_cast<int>(i));
  for (size_t i = 0; i < objects.size(); ++i) {
    SceneNode n;
    n.name = names[i];
    n.animated = animated;
    n.side = side_of(n.name);
    n.head = n.name.find("Chest") != std::string::npos;
    // Guards the climb against a loop among the parents: an ancestor met a second time ends it.
    std::set<kvh::Obj> seen{objects[i]};
    for (kvh::Obj a = host.exists(objects[i]) ? host.parent(objects[i]) : 0; a && seen.insert(a).second;
         a = host.parent(a)) {
      // Ancestors that were not recorded are passed over. Their motion is not lost, because the
      // local pose is worked out from world poses.
      auto it = index_of.find(a);
      if (it != index_of.end()) {
        n.parent = it->second;
        break;
      }
    }
    for (size_t k = 0; k < nkeys; ++k) {
      // The parent's pose comes from world and not from its node, since a parent may stand later
      // in the list and have no node yet.
      WorldPose local = n.parent < 0 ? world[i][k] : relative(world[n.parent][k], world[i][k]);
      if (k > 0) { /* the same turn, the nearer sign: a smooth blend between keys */
        // q and -q are the same turn. The comparison is with the stored key, flipped or not, so
        // the signs stay consistent along the whole track.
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
    // A child practically on top of its parent gives no bone.
    bool rigid = length(at) > 1e-3;
    // Each key is compared with the first and not with its neighbour, so a slow drift also rules
    // the bone out.
    for (const Vec3 &t : child.translation) rigid = rigid && same_position(t, at, 1e-5);
    if (rigid) scene.nodes[child.parent].bones.push_back(at);
  }

  /* The walk: the Master is the recorded object standing where the walk's Master does. */
  bool walk = !trace.frames.empty();
  // One key without a walk sample turns the walk off altogether: the code below reads the optional
  // untested and counts on scene.walk having one entry per key.
  for (size_t k : keys) walk = walk && trace.frames[k].walk.has_value();
  if (walk) {
    // Without a followed instance or a channel of this name, speed keeps its default.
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
    // The first object that matches at all keys becomes the master, so of two on the same spot the
    // earlier one is taken.
    for (size_t i = 0; i < scene.nodes.size() && scene.master < 0; ++i) {
      bool same = true;
      for (size_t k = 0; k < keys.size() && same; ++k) same = same_position(world[i][k].position, scene.walk[k].master, 1e-12);
      if (same) scene.master = static_cast<int>(i);
    }
    if (scene.master >= 0) {
      scene.nodes[scene.master].shape = SceneNode::Master;
      scene.nodes[scene.master].side = 0;
    }
    /* Legs from beside the centre of gravity to each ankle, so any viewer shows a figure. */
    std::set<std::string> taken(names.begin(), names.end());
    for (int f = 0; f < 2; ++f) {
      // The name gets underscores until it differs from those of the recorded objects.
      SceneNode leg;
      leg.name = f == 0 ? "Leg L (drawn)" : "Leg R (drawn)";
      while (taken.count(leg.name)) leg.name += "_";
      leg.shape = SceneNode::Leg;
      leg.animated = true;
      leg.side = f == 0 ? -1 : 1;
      for (size_t j = 0; j < keys.size(); ++j) {
        const WalkSample &w = *trace.frames[keys[j]].walk;
        Vec3 top = w.cog;
        if (scene.master >= 0) {
          // The top of the leg moves 0.09 along the master's own X axis, towards the side its foot
          // is on. With across = (1, 0, 0), a foot at x = -0.1 and the centre at x = 0, s is -1
          // and the top lies at x = -0.09. Without a master the leg starts at the centre itself.
          Vec3 across = quat_rotate(world[scene.master][j].rotation, {1, 0, 0});
          double s = dot(sub(w.foot[f], w.cog), across) < 0 ? -1 : 1;
          top = add(top, scaled(across, 0.09 * s));
        }
        Vec3 d = sub(top, w.foot[f]);
        leg.translation.push_back(w.foot[f]);
        leg.rotation.push_back(turn_from_up(d));
        // The node sits at the ankle with +Y turned to the top, so the distance becomes the Y
        // scale. The floor of 1e-4 keeps that scale from being 0.
        leg.scale.push_back({1, std::max(length(d), 1e-4), 1});
      }
      scene.nodes.push_back(std::move(leg));
    }
  }

  /* The footstep markers, static, named as in the scene when found there. */
  std::vector<kvh::Obj> marker_objs = marker_objects(host, trace.markers);
  // marker_index leads from a marker object to its node, marker_world from that node to its world
  // pose, from which a marker below it gets its local pose. This works because marker_objects
  // lists parents before children.
  std::map<kvh::Obj, int> marker_index;
  std::map<int, WorldPose> marker_world;
  for (size_t m = 0; m < trace.markers.size(); ++m) {
    kvh::Obj o = m < marker_objs.size() ? marker_objs[m] : 0;
    auto tracked = index_of.find(o);
    if (o && tracked != index_of.end()) { /* recorded already: it keeps its animation */
      scene.nodes[tracked->second].shape = SceneNode::Marker;
      continue;
    }
    SceneNode n;
    n.shape = SceneNode::Marker;
    n.name = o ? host.name(o) : "Marker " + std::to_string(m + 1);
    WorldPose pose{trace.markers[m], Quat{}};
    if (o) {
      kvh::Mat4 w = host.keyed_world_matrix(o, 0.0);
      pose = {trace.markers[m], quat_from_angles(kvh::rotation_angles(w))};
      std::set<kvh::Obj> seen{o};
      for (kvh::Obj a = host.parent(o); a && seen.insert(a).second; a = host.parent(a)) {
        auto it = marker_index.find(a);
        // Only markers made in this loop can be parents here. A recorded ancestor is passed over,
        // so a static marker does not hang below an animated node.
        if (it == marker_index.end()) continue;
        n.parent = it->second;
        pose = relative(marker_world[n.parent], pose);
        break;
      }
      // The node is pushed at the end of the loop body, so the present size is the index it will
      // get. The world pose is stored afresh because pose may be relative by now.
      marker_index.emplace(o, static_cast<int>(scene.nodes.size()));
      marker_world[static_cast<int>(scene.nodes.size())] = {trace.markers[m], quat_from_angles(kvh::rotation_angles(w))};
    }
    n.translation.push_back(pose.position);
    n.rotation.push_back(pose.rotation);
    scene.nodes.push_back(std::move(n));
  }

  /* The ground grid under everything that walked. */
  SceneNode grid;
  grid.name = "Ground grid";
  grid.shape = SceneNode::Grid;
  grid.translation.push_back({0, 0, 0});
  grid.rotation.push_back(Quat{});
  // With nothing to extend it, the grid remains this square of 2 by 2 around the origin.
  Vec3 lo{-1, 0, -1}, hi{1, 0, 1};
  auto extend = [&](const Vec3 &p) {
    // Positions that are not finite or lie beyond 1e4 are left out, so one stray value cannot blow
    // the grid up. A point at x = 3 moves hi[0] to 4, with a margin of 1.
    if (!std::isfinite(p[0]) || !std::isfinite(p[2]) || std::fabs(p[0]) > 1e4 || std::fabs(p[2]) > 1e4) return;
    lo[0] = std::min(lo[0], p[0] - 1);
    lo[2] = std::min(lo[2], p[2] - 1);
    hi[0] = std::max(hi[0], p[0] + 1);
    hi[2] = std::max(hi[2], p[2] + 1);
  };
  for (const Vec3 &m : trace.markers) extend(m);
  for (const WalkKey &k : scene.walk) extend(k.master);
  // An object counts with its first key; the walk's master has been followed through all keys
  // above.
  for (const auto &poses : world)
    if (!poses.empty()) extend(poses.front().position);
  grid.low = lo;
  grid.high = hi;
  scene.nodes.push_back(std::move(grid));
  return scene;
}

}  // namespace kalvern
