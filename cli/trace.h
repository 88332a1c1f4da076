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
};

/* One instance's walk at one frame. */
struct WalkSample {
  kvh::Vec3 master{}, cog{}, foot[2]{};
  kvh::Vec3 master_rotation{}; /* the Master's world heading, pitch, bank */
  std::vector<std::pair<kvh::Obj, kvh::Vec3>> parts; /* the foot parts that are set (feet, balls, toes), world */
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
  std::vector<FrameRecord> frames;
  double contact_height = kDefaultContactHeight; /* a foot part this close to the ground is in contact */

  void clear_frames() { frames.clear(); }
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

/* "frame,object,x,y,z,heading,pitch,bank,fade": one row per tracked object and
   frame, numbers with nine decimals, the fade empty where the object had none. */
std::string trace_csv(const Trace &trace);

struct Summary {
  size_t frames = 0;
  double strides = 0;      /* steps planted on new spots, halved */
  double largest_slide = 0; /* largest move of a planted foot along the ground (X and Z) */
  double largest_rise = 0;  /* largest height range of a foot while planted: the walk's own lift */
  double ms_per_frame = 0;
  bool has_walk = false;
  WalkMeasures measures;
  double contact_height = kDefaultContactHeight;
};
/* The followed instance's walk as tracks, for the measures. */
WalkTracks walk_tracks(const Trace &trace);
Summary summarize(const Trace &trace);
std::string summary_text(const Summary &summary);

}  // namespace kalvern

#endif
