// The 3D scene as a binary glTF 2.0 file, written with tinygltf where the
// build has it.  The host's axes are glTF's: Y up, right-handed, metres; a
// heading of 0 faces -Z.
#include "scene3d.h"

#if defined(KALVERN_HAVE_TINYGLTF)

#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <sstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace kalvern {
namespace {

using kvh::Vec3;

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector gives straight up instead of a division by zero, so a box of no length still gets
// a usable frame.
Vec3 unit(const Vec3 &a) {
  double n = std::sqrt(dot(a, a));
  return n > 0 ? Vec3{a[0] / n, a[1] / n, a[2] / n} : Vec3{0, 1, 0};
}

/* Triangles with flat normals, faces counter-clockwise seen from outside. */
struct MeshData {
  // Three floats per vertex in both lists, kept in step by vertex(). Faces share no vertices,
  // since each corner carries its own face's normal: a box has 24 vertices and 36 indices.
  std::vector<float> positions, normals;
  std::vector<uint32_t> indices;

  void vertex(const Vec3 &p, const Vec3 &n) {
    for (int c = 0; c < 3; ++c) {
      positions.push_back(static_cast<float>(p[c]));
      normals.push_back(static_cast<float>(n[c]));
    }
  }
  /* A convex flat polygon facing along n. */
  void face(std::vector<Vec3> corners, const Vec3 &n) {
    if (corners.size() < 3) return;
    // The first two edges show which way the corners turn; if that is against n they are reversed,
    // so callers need only get n right, not the order.
    if (dot(cross(sub(corners[1], corners[0]), sub(corners[2], corners[0])), n) < 0)
      std::reverse(corners.begin(), corners.end());
    uint32_t base = static_cast<uint32_t>(positions.size() / 3);
    for (const Vec3 &c : corners) vertex(c, n);
    // A fan from corner 0: five corners give the triangles 0-1-2, 0-2-3 and 0-3-4.
    for (uint32_t i = 1; i + 1 < corners.size(); ++i) {
      indices.push_back(base);
      indices.push_back(base + i);
      indices.push_back(base + i + 1);
    }
  }
  /* A box around the segment a to b, half as thick as given. */
  void box(const Vec3 &a, const Vec3 &b, double half) {
    Vec3 u = unit(sub(b, a));
    // The helper axis must not run along u or the cross product vanishes, so a segment within
    // about 26 degrees of vertical uses X instead of Y.
    Vec3 v = unit(cross(u, std::fabs(u[1]) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
    Vec3 w = cross(u, v);
    auto corner = [&](const Vec3 &end, double sv, double sw) {
      return Vec3{end[0] + half * (sv * v[0] + sw * w[0]), end[1] + half * (sv * v[1] + sw * w[1]),
                  end[2] + half * (sv * v[2] + sw * w[2])};
    };
    // The signs go round the square cross-section, so corners i and i + 1 share an edge; the sides
    // are 2 * half wide.
    const double sv[4] = {-1, 1, 1, -1}, sw[4] = {-1, -1, 1, 1};
    std::vector<Vec3> ca, cb;
    for (int i = 0; i < 4; ++i) {
      ca.push_back(corner(a, sv[i], sw[i]));
      cb.push_back(corner(b, sv[i], sw[i]));
    }
    face(ca, {-u[0], -u[1], -u[2]});
    face(cb, u);
    for (int i = 0; i < 4; ++i) {
      int j = (i + 1) % 4;
      // The mean of two neighbouring corners' signs points out of the side between them, mid[0]
      // along v and mid[2] along w: for i = 0 it is 0 and -1, so the normal is -w.
      Vec3 mid{(sv[i] + sv[j]) / 2, 0, (sw[i] + sw[j]) / 2};
      Vec3 n{mid[0] * v[0] + mid[2] * w[0], mid[0] * v[1] + mid[2] * w[1], mid[0] * v[2] + mid[2] * w[2]};
      face({ca[i], ca[j], cb[j], cb[i]}, unit(n));
    }
  }
  void cube(const Vec3 &centre, double half) {
    box({centre[0], centre[1] - half, centre[2]}, {centre[0], centre[1] + half, centre[2]}, half);
  }
  /* A flat prism of a convex outline in the ground plane, from y0 to y1. */
  void prism(const std::vector<std::array<double, 2>> &outline, double y0, double y1) {
    std::vector<Vec3> top, bottom;
    for (const auto &p : outline) {
      top.push_back({p[0], y1, p[1]});
      bottom.push_back({p[0], y0, p[1]});
    }
    face(top, {0, 1, 0});
    face(bottom, {0, -1, 0});
    // Twice the signed area. The square of step_mesh gives 2, so its first edge, (1, 0, 0), gets
    // the normal (0, 0, -1), outward at z = -0.5. An outline running the other way flips the sign
    // and still gets outward normals.
    double area = 0; /* its turning sense in the (x, z) plane tells outward */
    for (size_t i = 0; i < outline.size(); ++i) {
      size_t j = (i + 1) % outline.size();
      area += outline[i][0] * outline[j][1] - outline[j][0] * outline[i][1];
    }
    for (size_t i = 0; i < outline.size(); ++i) {
      size_t j = (i + 1) % outline.size();
      Vec3 e = sub(top[j], top[i]);
      Vec3 n = area > 0 ? unit({e[2], 0, -e[0]}) : unit({-e[2], 0, e[0]});
      face({bottom[i], bottom[j], top[j], top[i]}, n);
    }
  }
};

/* A flat slab in the node's ground plane from `from` to `to` (their heights
   ignored), half_from and half_to wide at the two ends, between y0 and y1. */
void slab(MeshData &m, const Vec3 &from, const Vec3 &to, double half_from, double half_to, double y0, double y1) {
  double dx = to[0] - from[0], dz = to[2] - from[2], n = std::sqrt(dx * dx + dz * dz);
  // Without a horizontal distance there is no direction to lay the slab along, so nothing is
  // added; the negated test also catches NaN.
  if (!(n > 1e-9)) return;
  // The direction turned a quarter: heading for -Z, (0, -1) gives (1, 0). The half widths are laid
  // off to either side of the centre line.
  double ax = -dz / n, az = dx / n; /* across the slab */
  m.prism({{from[0] - ax * half_from, from[2] - az * half_from},
           {to[0] - ax * half_to, to[2] - az * half_to},
           {to[0] + ax * half_to, to[2] + az * half_to},
           {from[0] + ax * half_from, from[2] + az * half_from}},
          y0, y1);
}

/* The sole, from a heel behind the ankle to the ball, its underside at the
   lower of the two: where the foot meets the ground when planted. */
void sole_mesh(MeshData &m, const Vec3 &ball) {
  // Heights count from the node's origin, the ankle. With the ball at (0, -0.07, -0.15) the
  // underside is at -0.07, the top at -0.02 and the heel at z = 0.06. A ball above the ankle
  // leaves the underside at 0.
  double bottom = std::min(0.0, ball[1]);
  slab(m, {-0.4 * ball[0], 0, -0.4 * ball[2]}, ball, 0.036, 0.046, bottom, bottom + 0.05);
}

/* The toe, from the ball to the toe's tip, as low as the sole. */
void toe_mesh(MeshData &m, const Vec3 &tip) {
  double bottom = std::min(0.0, tip[1]);
  slab(m, {0, 0, 0}, tip, 0.046, 0.036, bottom, bottom + 0.03);
}

// Shapes are in the node's own space, so they move with its pose. The pelvis bar, bones and head
// are added to the sole, toe or 6 cm cube, not put in its place.
MeshData part_mesh(const SceneNode &n) {
  MeshData m;
  // The mesh stays empty; write_glb then keeps the node, for its pose and children, but gives it
  // no mesh.
  if (n.bare) return m;
  if (n.sole) sole_mesh(m, *n.sole);
  else if (n.toe) toe_mesh(m, *n.toe);
  else m.cube({0, 0, 0}, 0.03);
  if (n.pelvis > 0) m.box({-n.pelvis, 0, 0}, {n.pelvis, 0, 0}, 0.05);
  for (const Vec3 &b : n.bones) {
    double len = std::sqrt(dot(b, b));
    // Thickness follows length within limits: 0.25 long gives a half width of 0.03, 0.1 is raised
    // from 0.012 to 0.015, and 0.5 is cut from 0.06 to 0.05.
    m.box({0, 0, 0}, b, std::min(0.05, std::max(0.015, 0.12 * len)));
  }
  if (n.head) {
    m.box({0, 0.25, 0}, {0, 0.31, 0}, 0.03);            /* neck */
    m.box({0, 0.31, 0}, {0, 0.5, 0}, 0.08);             /* head */
    m.box({0, 0.39, -0.08}, {0, 0.39, -0.12}, 0.02);    /* nose: the way it faces */
  }
  return m;
}

MeshData master_mesh() {
  MeshData m; /* an arrow on the ground, pointing the way heading 0 faces (-Z) */
  m.prism({{0, -0.4}, {-0.14, -0.1}, {-0.05, -0.1}, {-0.05, 0.1}, {0.05, 0.1}, {0.05, -0.1}, {0.14, -0.1}}, 0.002,
          0.012);
  return m;
}

MeshData marker_mesh() {
  MeshData m;
  std::vector<std::array<double, 2>> disc;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 24; ++i) disc.push_back({0.08 * std::cos(2 * pi * i / 24), -0.08 * std::sin(2 * pi * i / 24)});
  m.prism(disc, 0.0, 0.008);
  return m;
}

/* A limb along +Y, one long: its node's scale gives the length. */
MeshData limb_mesh(double half) {
  MeshData m;
  // The thickness is fixed here, so a node scaled along Y alone grows longer but not thicker;
  // write_glb therefore keeps a separate mesh for each thickness.
  m.box({0, 0, 0}, {0, 1, 0}, half);
  return m;
}

/* A step: one wide, high and deep from the ground up, its node's scale gives the size. */
MeshData step_mesh() {
  MeshData m;
  m.prism({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, 0.0, 1.0);
  return m;
}

// Collects the model. Vertex, index and animation data go to buffer 0, and the adding methods
// append and return the new entry's index, which stays valid because nothing is removed.
struct Writer {
  tinygltf::Model model;
  std::vector<unsigned char> &bin() { return model.buffers[0].data; }

  Writer() {
    model.asset.version = "2.0";
    model.asset.generator = "kalvern";
    model.buffers.emplace_back();
  }

  // Pads to a multiple of 4 first, as glTF wants numbers aligned to their size: after 3 short
  // indices (6 bytes) come two zeros. The offset is read after the padding and before the insert.
  int view(const void *data, size_t bytes, int target) {
    while (bin().size() % 4) bin().push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = bin().size();
    v.byteLength = bytes;
    v.target = target;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    bin().insert(bin().end(), p, p + bytes);
    model.bufferViews.push_back(v);
    return static_cast<int>(model.bufferViews.size() - 1);
  }

  // per is the number of floats in one element and must agree with type. glTF requires bounds for
  // positions and for animation times.
  int floats(const std::vector<float> &v, int type, int per, int target, bool bounds) {
    tinygltf::Accessor a;
    a.bufferView = view(v.data(), v.size() * sizeof(float), target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = v.size() / per;
    a.type = type;
    if (bounds) {
      a.minValues.assign(per, 0);
      a.maxValues.assign(per, 0);
      for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < per; ++c) {
          // Taken from the stored floats rather than the original doubles, so the bounds match the
          // data in the file exactly.
          double x = v[i * per + c];
          if (i == 0 || x < a.minValues[c]) a.minValues[c] = x;
          if (i == 0 || x > a.maxValues[c]) a.maxValues[c] = x;
        }
    }
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size() - 1);
  }

  int indices(const std::vector<uint32_t> &v) {
    tinygltf::Accessor a;
    bool small = true;
    // Short indices halve the size. 65535 itself is barred because glTF reserves the largest value
    // of an index type, so 65534 is the highest that stays short.
    for (uint32_t i : v) small = small && i < 65535;
    if (small) {
      std::vector<uint16_t> s(v.begin(), v.end());
      a.bufferView = view(s.data(), s.size() * sizeof(uint16_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
      a.bufferView = view(v.data(), v.size() * sizeof(uint32_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    a.count = v.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size() - 1);
  }

  int material(const std::string &name, double r, double g, double b) {
    tinygltf::Material m;
    m.name = name;
    m.pbrMetallicRoughness.baseColorFactor = {r, g, b, 1.0};
    // glTF's default is 1, full metal, which looks dark without surroundings to reflect.
    m.pbrMetallicRoughness.metallicFactor = 0.0;
    m.pbrMetallicRoughness.roughnessFactor = 0.8;
    model.materials.push_back(m);
    return static_cast<int>(model.materials.size() - 1);
  }

  // d must hold at least one vertex, as glTF forbids empty accessors.
  int mesh(const std::string &name, const MeshData &d, int mat) {
    tinygltf::Primitive p;
    p.attributes["POSITION"] = floats(d.positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    p.attributes["NORMAL"] = floats(d.normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    p.indices = indices(d.indices);
    p.material = mat;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh m;
    m.name = name;
    m.primitives.push_back(p);
    model.meshes.push_back(m);
    return static_cast<int>(model.meshes.size() - 1);
  }

  int grid_mesh(const SceneNode &n, int mat) {
    const double step = 0.5;
    std::vector<float> pos;
    // Widened outward to whole steps: x from -0.3 to 1.2 becomes -0.5 to 1.5, which makes five
    // lines.
    double x0 = std::floor(n.low[0] / step) * step, x1 = std::ceil(n.high[0] / step) * step;
    double z0 = std::floor(n.low[2] / step) * step, z1 = std::ceil(n.high[2] / step) * step;
    auto line = [&](double ax, double az, double bx, double bz) {
      // The lines lie 1 mm below the ground, so shapes resting at height 0 cover them when seen
      // from above.
      for (double v : {ax, -0.001, az, bx, -0.001, bz}) pos.push_back(static_cast<float>(v));
    };
    for (double x = x0; x <= x1 + 1e-9; x += step) line(x, z0, x, z1);
    for (double z = z0; z <= z1 + 1e-9; z += step) line(x0, z, x1, z);
    tinygltf::Primitive p;
    p.attributes["POSITION"] = floats(pos, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    p.material = mat;
    p.mode = TINYGLTF_MODE_LINE;
    tinygltf::Mesh m;
    m.name = "Ground grid";
    m.primitives.push_back(p);
    model.meshes.push_back(m);
    return static_cast<int>(model.meshes.size() - 1);
  }
};

std::vector<double> vec(const Vec3 &v) { return {v[0], v[1], v[2]}; }
// glTF stores quaternions with w last.
std::vector<double> vec(const Quat &q) { return {q.x, q.y, q.z, q.w}; }

// Runs before anything is built: JSON cannot hold NaN or infinity, and a bad time would spoil the
// bounds of the animation.
bool finite_scene(const Scene3D &scene) {
  for (const SceneNode &n : scene.nodes) {
    for (const Vec3 &t : n.translation)
      for (double v : t)
        if (!std::isfinite(v)) return false;
    // One sum tests four numbers: a NaN or infinity among them makes the sum NaN or infinite, even
    // when two infinities have opposite signs.
    for (const Quat &q : n.rotation)
      if (!std::isfinite(q.x + q.y + q.z + q.w)) return false;
  }
  for (double t : scene.times)
    if (!std::isfinite(t)) return false;
  return true;
}

}  // namespace

bool gltf_available() { return true; }

bool write_glb(const Scene3D &scene, std::string *bytes, std::string *error) {
  if (!finite_scene(scene)) {
    *error = "a recorded pose is not a finite number";
    return false;
  }
  Writer w;
  // In the order of side: -1, 0 and 1 become slots 0, 1 and 2 through side + 1.
  int colours[3] = {w.material("left", 0.80, 0.25, 0.22), w.material("middle", 0.82, 0.80, 0.74),
                    w.material("right", 0.22, 0.40, 0.82)};
  int master_mat = w.material("master", 0.95, 0.75, 0.15);
  int grid_mat = w.material("grid", 0.45, 0.45, 0.45);
  /* the markers and their steps in their foot's colour, lighter (left, right); made when first used */
  struct Tint {
    const char *name;
    double rgb[3];
  };
  const Tint marker_tints[2] = {{"marker left", {0.90, 0.55, 0.52}}, {"marker right", {0.52, 0.64, 0.90}}};
  const Tint step_tints[2] = {{"step left", {0.85, 0.70, 0.66}}, {"step right", {0.64, 0.72, 0.86}}};
  auto tint = [&](const Tint &t) { return w.material(t.name, t.rgb[0], t.rgb[1], t.rgb[2]); };
  int marker_meshes[2] = {-1, -1}, step_meshes[2] = {-1, -1}, master_m = -1;
  std::map<std::pair<double, int>, int> limb_meshes; /* by thickness and side */

  tinygltf::Scene sc;
  sc.name = "walk";
  // Each pass adds exactly one model node, so an index into scene.nodes is also one into the
  // model's nodes. The parent links and animation targets below rely on it.
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const SceneNode &n = scene.nodes[i];
    tinygltf::Node node;
    node.name = n.name;
    // The first frame doubles as the resting pose, shown when the animation is not played. front()
    // needs at least one entry in both lists.
    node.translation = vec(n.translation.front());
    node.rotation = vec(n.rotation.front());
    if (!n.scale.empty()) node.scale = vec(n.scale.front());
    int colour = colours[n.side + 1];
    switch (n.shape) {
      case SceneNode::Part: {
        MeshData m = part_mesh(n);
        if (!m.positions.empty()) node.mesh = w.mesh(n.name, m, colour);
        break;
      }
      case SceneNode::Master:
        if (master_m < 0) master_m = w.mesh("master arrow", master_mesh(), master_mat);
        node.mesh = master_m;
        break;
      case SceneNode::Marker: {
        // A reference, so the mesh made below is remembered for later markers. A side of 0 shares
        // the left slot.
        int &m = marker_meshes[n.side > 0 ? 1 : 0];
        if (m < 0) m = w.mesh(n.side > 0 ? "marker disc R" : "marker disc L", marker_mesh(), tint(marker_tints[n.side > 0 ? 1 : 0]));
        node.mesh = m;
        break;
      }
      case SceneNode::Step: {
        int &m = step_meshes[n.side > 0 ? 1 : 0];
        if (m < 0) m = w.mesh(n.side > 0 ? "step R" : "step L", step_mesh(), tint(step_tints[n.side > 0 ? 1 : 0]));
        node.mesh = m;
        break;
      }
      case SceneNode::Limb: {
        // The thickness is compared exactly, so limbs share a mesh only when both half and side
        // are equal; -1 is a placeholder until the mesh exists.
        auto [it, made] = limb_meshes.try_emplace({n.half, n.side}, -1);
        if (made) it->second = w.mesh(std::string("limb ") + (n.side > 0 ? "R" : "L"), limb_mesh(n.half), colour);
        node.mesh = it->second;
        break;
      }
      case SceneNode::Grid:
        node.mesh = w.grid_mesh(n, grid_mat);
        break;
    }
    w.model.nodes.push_back(node);
  }
  // A second pass, so a parent may come later in the list than its child. Only nodes without a
  // parent go into the scene; the rest are reached through children.
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    int p = scene.nodes[i].parent;
    if (p < 0) sc.nodes.push_back(static_cast<int>(i));
    else w.model.nodes[p].children.push_back(static_cast<int>(i));
  }
  w.model.scenes.push_back(sc);
  w.model.defaultScene = 0;

  if (!scene.times.empty()) {
    tinygltf::Animation anim;
    anim.name = "walk";
    std::vector<float> times;
    for (double t : scene.times) times.push_back(static_cast<float>(t));
    // One time list serves all channels, so an animated node needs one pose per time. Target 0 is
    // passed because this is neither vertex nor index data.
    int input = w.floats(times, TINYGLTF_TYPE_SCALAR, 1, 0, true);
    auto channel = [&](int node, const char *path, const std::vector<float> &values, int type, int per) {
      tinygltf::AnimationSampler s;
      s.input = input;
      s.output = w.floats(values, type, per, 0, false);
      s.interpolation = "LINEAR";
      anim.samplers.push_back(s);
      tinygltf::AnimationChannel c;
      c.sampler = static_cast<int>(anim.samplers.size() - 1);
      c.target_node = node;
      c.target_path = path;
      anim.channels.push_back(c);
    };
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
      const SceneNode &n = scene.nodes[i];
      if (!n.animated) continue;
      std::vector<float> t, r, s;
      for (const Vec3 &v : n.translation)
        for (double x : v) t.push_back(static_cast<float>(x));
      for (const Quat &q : n.rotation)
        for (double x : vec(q)) r.push_back(static_cast<float>(x));
      for (const Vec3 &v : n.scale)
        for (double x : v) s.push_back(static_cast<float>(x));
      channel(static_cast<int>(i), "translation", t, TINYGLTF_TYPE_VEC3, 3);
      channel(static_cast<int>(i), "rotation", r, TINYGLTF_TYPE_VEC4, 4);
      if (!s.empty()) channel(static_cast<int>(i), "scale", s, TINYGLTF_TYPE_VEC3, 3);
    }
    w.model.animations.push_back(anim);
  }
  // In a binary file a first buffer without a uri is the chunk inside the file itself; with one,
  // it would point outside.
  w.model.buffers[0].uri.clear();

  tinygltf::TinyGLTF gltf;
  std::ostringstream out;
  if (!gltf.WriteGltfSceneToStream(&w.model, out, false, true)) {
    *error = "the glTF writer failed";
    return false;
  }
  *bytes = out.str();
  return true;
}

}  // namespace kalvern

#else

namespace kalvern {

bool gltf_available() { return false; }

// Keeps callers linking without tinygltf; the two exports ask gltf_available first and skip, so
// they do not get this far.
bool write_glb(const Scene3D &, std::string *, std::string *error) {
  *error = "this build writes no glTF files";
  return false;
}

}  // namespace kalvern

#endif
