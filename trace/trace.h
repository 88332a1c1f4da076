// What a played session did, frame by frame: the world pose of every tracked
// object and the walk of one instance (its Master, centre of gravity, feet,
// fade weights and the cycle value the plug-in passed the host), with the CSV
// and the summary made from it.
#ifndef KALVERN_TRACE_H
#define KALVERN_TRACE_H

#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"
#include "measures.h"

namespace kalvern {

struct Pose {
  kvh::Vec3 position{};
  kvh::Vec3 rotation{}; /* heading, pitch, bank of the world orientation */
  std::optional<double> fade; /* the KeyFader weight of this frame, if any */
  double ground = 0;    /* the height of the ground under it (GroundMarkers) */
  RestPose rest;        /* its world pose from its setup values: the rig as built */
};

/* One instance's walk at one frame. */
struct WalkSample {
  kvh::Vec3 master{}, cog{}, foot[2]{};
  kvh::Vec3 master_rotation{}; /* the Master's world heading, pitch, bank */
  /* The objects the measures read, by role (the object's handle as its id), where the rig has them. */
  std::optional<RoleSample> role[RoleCount];
  std::optional<double> speed; /* the instance's "Speed" at this frame */
  std::optional<double> fade[2];
  /* The value the plug-in last passed to CycleParam in this evaluation, as the host saw it:
     the centre of gravity's proxy's, else the first object's that got one. */
  std::optional<double> cycle;
  bool planted[2] = {false, false}; /* the foot stands on its marker: no fade, or a fade of 0 */
};

struct FrameRecord {
  double frame = 0;
  double seconds = 0; /* time the evaluation took */
  std::vector<Pose> poses; /* one per tracked object */
  std::optional<WalkSample> walk;
};

struct Trace {
  std::vector<std::string> names; /* the tracked objects */
  std::vector<kvh::Obj> objects;
  kvh::Obj instance = 0;          /* the instance whose walk is followed */
  std::vector<kvh::Vec3> markers; /* its footstep markers (world, frame 0), in walking order */
  GroundMarkers ground;           /* the ground they make */
  kvh::Obj body = 0;              /* the body judged over its feet; 0: the rig's COG (its Root) */
  std::vector<FrameRecord> frames;
  double contact_height = kDefaultContactHeight; /* a foot part this close to the ground is in contact */

  void clear_frames() { frames.clear(); }
  void set_markers(std::vector<kvh::Vec3> m) {
    markers = std::move(m);
    ground = GroundMarkers(markers);
  }
};

/* Records the host's evaluated state after an evaluation of frame.  The instance's rig objects are the ones
   its saved data block names (the host saves the instances to see them), so nothing here reads the
   plug-in's own memory. */
FrameRecord sample_frame(kvh::Host &host, const Trace &trace, double frame, double seconds);

/* The footstep markers of an instance in walking order (the objects below its
   Footsteps object, depth first, until Footsteps' next sibling), keyed world
   positions at frame 0.  Empty when its saved data block names no Footsteps. */
std::vector<kvh::Vec3> instance_markers(kvh::Host &host, kvh::Obj instance);
/* The objects below an instance's Footsteps object: its markers. */
std::vector<kvh::Obj> marker_objects(kvh::Host &host, kvh::Obj instance);

/* kCsvHeader: one row per tracked object and frame, numbers with nine decimals:
   the world pose, the fade (empty where the object had none), the ground under
   it, its rest pose, its roles in the followed walk (kRoleNames, by spaces) and
   on the Master's row the walk's "Speed" (docs/measures.md). */
extern const char *const kCsvHeader;
std::string trace_csv(const Trace &trace);
/* A number as the CSV writes it, and the value a reader of the CSV gets back. */
std::string csv_number(double v);
double as_kept_in_csv(double v);

struct Summary {
  size_t frames = 0;
  double strides = 0;      /* steps planted on new spots, halved */
  double largest_slide = 0; /* largest move of a planted foot along the ground (X and Z) */
  double largest_rise = 0;  /* largest height range of a foot while planted: the walk's own lift */
  double ms_per_frame = 0;
  bool has_walk = false;
  WalkMeasures measures;
  MeasureSettings settings;
};
/* The followed instance's walk as tracks, for the measures: its values as its CSV keeps them, so that
   `kalvern measure` of the CSV finds the same figures at the same frames. */
WalkTracks walk_tracks(const Trace &trace);
Summary summarize(const Trace &trace, const MeasureSettings &settings);
Summary summarize(const Trace &trace); /* with the trace's contact height and the default grace */
std::string summary_text(const Summary &summary);
std::string summary_json(const Summary &summary); /* the same as a JSON document */

/* The rig an instance walks, as it names it in the data block it writes when the scene is saved
   ("Gaitline"); nothing when the instance is gone or writes no such block. */
std::optional<kvh::DataBlock> instance_block(kvh::Host &host, kvh::Obj instance);
/* The object the block names under key, or 0 when the key is missing, is not an object or names one
   no longer in the scene. */
kvh::Obj block_object(const kvh::Host &host, const kvh::DataBlock &block, const char *key);

}  // namespace kalvern

#endif
