// The played walk as a 3D scene: one node per recorded object in the scene's
// hierarchy with a key per played frame (translation and rotation in the
// parent's space, made from the recorded world poses), the footstep markers
// coloured by foot with a step under each raised one, a drawn person's legs
// (thigh and shin, the knee from a two-bone solution between hip and ankle),
// the feet's soles and toes, and a ground grid.  The glTF file and the viewer
// page are written from it.
#ifndef KALVERN_SCENE3D_H
#define KALVERN_SCENE3D_H

#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"
#include "trace.h"

namespace kalvern {

struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};

/* The orientation of heading, pitch and bank in the host's order: Ry(h) Rx(p) Rz(b). */
Quat quat_from_angles(const kvh::Vec3 &hpb);
Quat quat_mul(const Quat &a, const Quat &b);
Quat quat_conj(const Quat &q);
kvh::Vec3 quat_rotate(const Quat &q, const kvh::Vec3 &v);

struct SceneNode {
  /* Limb: a drawn thigh or shin, a unit box along +Y scaled to its length.
     Step: a tread box from the ground up to a raised marker, a unit box scaled. */
  enum Shape { Part, Master, Marker, Limb, Step, Grid };
  std::string name;
  int parent = -1; /* index of the parent node, -1 for a root */
  Shape shape = Part;
  bool animated = false;
  /* One value per key when animated, else one: the node's pose in its parent's space. */
  std::vector<kvh::Vec3> translation;
  std::vector<Quat> rotation;
  std::vector<kvh::Vec3> scale; /* limbs and steps only: their size */
  std::vector<kvh::Vec3> bones; /* parts: offsets to the children that keep their distance */
  bool head = false;            /* a chest carries the head */
  double pelvis = 0;            /* the pelvis: a bar this far either side along its X */
  /* A foot carries its sole, from a heel behind it to this offset (the ball);
     a ball its toe, to this offset (the toe's tip).  Both in the node's space. */
  std::optional<kvh::Vec3> sole, toe;
  bool bare = false;            /* no mesh (hidden in the host, or a toe's tip: the toe is drawn) */
  double half = 0;              /* limbs: half the box's thickness */
  int side = 0;                 /* -1 left, 1 right, 0 neither (its colour) */
  kvh::Vec3 low{}, high{};      /* the grid's extent */
};

struct WalkKey {
  kvh::Vec3 master{}, foot[2]{};
  std::optional<double> fade[2];
  std::optional<double> speed;
};

struct Scene3D {
  std::vector<SceneNode> nodes;
  std::vector<double> frames; /* the frame of each key; empty: no animation */
  std::vector<double> times;  /* seconds of each key */
  double fps = 24;
  int master = -1;            /* node index of the Master, when the walk names one */
  std::vector<WalkKey> walk;  /* one per key when a walk was recorded */
  std::vector<kvh::Vec3> markers;
  std::vector<std::string> notes; /* what the export left out or changed, for the user */
};

/* The scene of what was recorded: the trace's world poses (or, with no played
   frames, the host's evaluated poses now), the hierarchy as the host has it. */
Scene3D build_scene3d(kvh::Host &host, const Trace &trace);

/* The knee of a leg from hip to ankle with these bone lengths, bent towards
   forward (its part across the hip-to-ankle line); out of reach, on the line
   at thigh / (thigh + shin) of the way. */
kvh::Vec3 knee_position(const kvh::Vec3 &hip, const kvh::Vec3 &ankle, double thigh, double shin,
                        const kvh::Vec3 &forward);

/* Whether this build writes glTF files. */
bool gltf_available();

/* The scene as a binary glTF (.glb) file's bytes; false with the reason in error. */
bool write_glb(const Scene3D &scene, std::string *bytes, std::string *error);

}  // namespace kalvern

#endif
