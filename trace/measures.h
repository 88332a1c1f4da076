// How an animator judges a walk, measured over recorded frames: foot skate by
// contact, one-frame jumps, feet against the ground under them, heading
// against travel and from frame to frame, the body over its feet, the legs'
// reach, crossed feet and a foot left in the air while the walk stands.  The
// tracks come from a played session's trace or from a CSV of it;
// docs/measures.md describes every measure.
#ifndef KALVERN_MEASURES_H
#define KALVERN_MEASURES_H

#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"

namespace kalvern {

/* A foot part is in contact when it is no higher than this above the ground
   under it; in contact, a move along the ground of more than kSlidePerFrame
   from one recorded frame to the next is a slide. */
constexpr double kDefaultContactHeight = 0.05;
constexpr double kSlidePerFrame = 0.0025;
/* The Master travels in a frame when it moves at least this along the ground. */
constexpr double kTravelPerFrame = 0.001;
/* The body is outside the segment between its feet when it lies beyond one of
   them, along the segment, by more than this. */
constexpr double kBodyOutsideTolerance = 0.001;
/* The feet are crossed when the left foot stands more than this on the right
   foot's side of it, across the Master's facing. */
constexpr double kCrossedTolerance = 0.01;
/* The walk stands still in a frame when its Master and feet moved no more than
   this since the one before (a CSV keeps nine decimals). */
constexpr double kStillTolerance = 1e-7;
/* A foot is lifted when its fade is above this (0 is planted). */
constexpr double kLiftedFade = 1e-6;
/* A foot may take this many frames of a stand to come down before it counts as
   left lifted. */
constexpr int kDefaultStandGrace = 6;

/* An object's place in the rig as built: its setup values, before the walk
   moves it. */
struct RestPose {
  kvh::Vec3 position{}, rotation{}; /* world; rotation: heading, pitch, bank */
};

/* One object's world motion over the recorded frames. */
struct Track {
  std::vector<kvh::Vec3> position, rotation; /* rotation: heading, pitch, bank */
  std::vector<std::optional<double>> fade;
  std::vector<double> ground;   /* the height of the ground under it in each frame; none: 0 */
  std::optional<RestPose> rest; /* none: not known */
  bool empty() const { return position.empty(); }
};

struct WalkTracks {
  std::vector<double> frames;
  Track master;
  Track foot[2];            /* left, right: the objects the walk plants and fades (the ankles) */
  std::vector<Track> parts; /* every foot part (feet, balls, toes): contact and ground */
  Track body;               /* the body judged over its feet (the rig's Root); empty: not judged */
  Track hip;                /* the hip the legs reach from; empty: no leg reach */
  std::vector<std::optional<double>> speed; /* the walk's "Speed" in each frame, where known */
};

/* The largest (or lowest) value found and the frame it belongs to. */
struct Extreme {
  double value = 0;
  double frame = 0;
  bool found = false;
  void more(double v, double f) {
    if (!found || v > value) value = v, frame = f, found = true;
  }
  void less(double v, double f) {
    if (!found || v < value) value = v, frame = f, found = true;
  }
  /* The value farthest from 0, with its sign. */
  void farther(double v, double f) {
    if (!found || (v < 0 ? -v : v) > (value < 0 ? -value : value)) value = v, frame = f, found = true;
  }
};

struct MeasureSettings {
  double contact_height = kDefaultContactHeight;
  int stand_grace = kDefaultStandGrace; /* frames a stand gives a foot to come down */
};

struct WalkMeasures {
  size_t contact_frames = 0, sliding_frames = 0; /* over every foot part and recorded frame step */
  Extreme skate;          /* largest move along the ground of a foot part in contact */
  Extreme planted_slide;  /* largest move along the ground of a foot planted (fade 0 or none) in both frames */
  Extreme master_jump, foot_jump[2]; /* largest move from one recorded frame to the next */
  Extreme lowest;         /* lowest height of any foot part (against height 0) */
  Extreme over_ground;    /* lowest height of any foot part above the ground under it (below 0: inside it) */
  Extreme heading;        /* largest angle in degrees between the Master's heading and its travel */
  Extreme heading_back;   /* the same against the reverse of its travel: a walk backward, facing ahead */
  Extreme heading_step;   /* largest change in degrees of the Master's heading from one frame to the next */
  Extreme off_feet;       /* largest distance along the ground of the Master from the line between its feet */
  size_t body_frames = 0, body_outside_frames = 0;
  Extreme body_outside;   /* largest distance of the body beyond a foot, along the segment between the feet */
  double body_offset_mean = 0;
  Extreme body_offset;    /* the body's offset from its feet's midpoint along the Master's facing, + ahead:
                             the largest either way */
  Extreme leg_reach;      /* largest length hip to ankle over the same leg's length at rest */
  double reach_length = 0, rest_length = 0; /* the lengths at leg_reach's frame */
  size_t crossed_frames = 0;
  Extreme crossed;        /* largest distance of the left foot on the right foot's side */
  Extreme stance;         /* narrowest distance across the Master's facing from the right foot to the left,
                             on the left foot's own side (below 0: crossed) */
  double rest_stance = 0; /* the same in the rest pose; 0: not known */
  size_t lifted_frames = 0;
  Extreme lifted_fade;    /* largest fade of a foot counted as left lifted while the walk stands */
  Extreme stand_height;   /* highest foot part over the ground under it while the walk stands, after the grace */
  std::optional<double> not_finite; /* the first frame with a value that is not finite */
  double skate_share() const {
    return contact_frames ? static_cast<double>(sliding_frames) / static_cast<double>(contact_frames) : 0.0;
  }
};

WalkMeasures measure_walk(const WalkTracks &walk, const MeasureSettings &settings = {});
/* The lines the summary shows for the measures. */
std::string measures_text(const WalkMeasures &m, const MeasureSettings &settings);
/* The same as one JSON object (docs/measures.md). */
std::string measures_json(const WalkMeasures &m, const MeasureSettings &settings, int indent = -1);

/* The angle in degrees between a heading (heading 0 faces -Z, turning right-handed about +Y) and a move
   (dx, dz) along the ground, 0 to 180. */
double heading_against_travel(double heading, double dx, double dz);

/* The ground under a point: the height of the nearest footstep marker along the ground (X and Z), the
   first in walking order of several as near; 0 without markers. */
class GroundMarkers {
 public:
  GroundMarkers() = default;
  explicit GroundMarkers(const std::vector<kvh::Vec3> &markers);
  double height_under(const kvh::Vec3 &point) const;

 private:
  struct Entry {
    double x, z, y;
    size_t order;
  };
  std::vector<Entry> by_x_; /* sorted by X, for a search outward from the point's X */
};

/* The parts of the walk the measures read, as the CSV's "role" column names them. */
enum WalkRole { RoleMaster, RoleBody, RoleHip, RoleFootL, RoleBallL, RoleToeL, RoleFootR, RoleBallR, RoleToeR, RoleCount };
extern const char *const kRoleNames[RoleCount];
constexpr int kFirstFootPart = RoleFootL; /* the roles from here on are foot parts */

/* One object of the walk in one frame, with the values the measures read. */
struct RoleSample {
  long long id = 0; /* the same object has the same id in every frame */
  kvh::Vec3 position{}, rotation{};
  std::optional<double> fade;
  double ground = 0;
  std::optional<RestPose> rest;
};
struct WalkFrame {
  double frame = 0;
  std::optional<RoleSample> role[RoleCount];
  std::vector<RoleSample> extra_parts; /* further foot parts, the same ones in every frame */
  std::optional<double> speed;
};
/* The tracks of the walk's frames: a role's track where every frame has the role, the foot parts in role
   order (an object in two roles counts once) and then the further ones, each track's rest pose from its
   first frame. */
WalkTracks tracks_from_frames(const std::vector<WalkFrame> &frames);

}  // namespace kalvern

#endif
