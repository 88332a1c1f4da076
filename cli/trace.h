// What a played session did, frame by frame: the world pose of every tracked
// object and the walk of one instance (its Master, centre of gravity, feet,
// fade weights and stride phase), with the CSV and the summary made from it.
#ifndef KALVERN_TRACE_H
#define KALVERN_TRACE_H

#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"

namespace kalvern {

struct Pose {
  kvh::Vec3 position{};
  kvh::Vec3 rotation{}; /* heading, pitch, bank of the world orientation */
  std::optional<double> fade; /* the KeyFader weight of this frame, if any */
};

/* One instance's walk at one frame. */
struct WalkSample {
  kvh::Vec3 master{}, cog{}, foot[2]{};
  std::optional<double> fade[2];
  double strides = 0; /* strides walked by the clock's rule, held at the markers' end */
  double phase = 0;   /* how far into the current stride, 0 to 1 */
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

  /* The clock's sum of speeds up to the last recorded frame, so that frames
     recorded in order add only their own.  Forgotten whenever the keys may
     have changed since (see Session::evaluate). */
  struct StrideSum {
    bool valid = false;
    kvh::Obj instance = 0;
    int atframes = 0;
    double next = 2.0; /* the first frame not yet added */
    double total = 0;
  };
  mutable StrideSum stride_sum;

  void clear_frames() { frames.clear(); }
};

/* Records the host's evaluated state after an evaluation of frame. */
FrameRecord sample_frame(const kvh::Host &host, const Trace &trace, double frame, double seconds);

/* The footstep markers of an instance in walking order (the objects below its
   Footsteps object, depth first, until Footsteps' next sibling), keyed world
   positions at frame 0.  Empty without a record or Footsteps. */
std::vector<kvh::Vec3> instance_markers(const kvh::Host &host, kvh::Obj instance);
/* The objects below an instance's Footsteps object: its markers. */
std::vector<kvh::Obj> marker_objects(const kvh::Host &host, kvh::Obj instance);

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
};
Summary summarize(const Trace &trace);
std::string summary_text(const Summary &summary);

}  // namespace kalvern

#endif
