// How an animator judges a walk, measured over recorded frames: foot skate by
// contact, one-frame jumps, ground penetration, heading against travel and
// the body between its feet.  The tracks come from a played session's trace
// or from a CSV of it.
#ifndef KALVERN_MEASURES_H
#define KALVERN_MEASURES_H

#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"

namespace kalvern {

/* A foot part is in contact when it is no higher than this above the ground
   (Y 0); in contact, a move along the ground of more than kSlidePerFrame from
   one recorded frame to the next is a slide. */
constexpr double kDefaultContactHeight = 0.05;
constexpr double kSlidePerFrame = 0.0025;
/* The Master travels in a frame when it moves at least this along the ground. */
constexpr double kTravelPerFrame = 0.001;

/* One object's world motion over the recorded frames. */
struct Track {
  std::vector<kvh::Vec3> position, rotation; /* rotation: heading, pitch, bank */
  std::vector<std::optional<double>> fade;
};

struct WalkTracks {
  std::vector<double> frames;
  Track master;
  Track foot[2];            /* left, right: the objects the walk plants and fades */
  std::vector<Track> parts; /* every foot part (feet, balls, toes): contact and ground */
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
};

struct WalkMeasures {
  size_t contact_frames = 0, sliding_frames = 0; /* over every foot part and recorded frame step */
  Extreme skate;          /* largest move along the ground of a foot part in contact */
  Extreme planted_slide;  /* largest move along the ground of a foot planted (fade 0 or none) in both frames */
  Extreme master_jump, foot_jump[2]; /* largest move from one recorded frame to the next */
  Extreme lowest;         /* lowest height of any foot part */
  Extreme heading;        /* largest angle in degrees between the Master's heading and its travel */
  Extreme heading_back;   /* the same against the reverse of its travel: a walk backward, facing ahead */
  Extreme off_feet;       /* largest distance along the ground of the Master from the line between its feet */
  std::optional<double> not_finite; /* the first frame with a value that is not finite */
  double skate_share() const {
    return contact_frames ? static_cast<double>(sliding_frames) / static_cast<double>(contact_frames) : 0.0;
  }
};

WalkMeasures measure_walk(const WalkTracks &walk, double contact_height = kDefaultContactHeight);
/* The lines the summary shows for the measures. */
std::string measures_text(const WalkMeasures &m, double contact_height);

/* The angle in degrees between a heading (heading 0 faces -Z, turning right-handed about +Y) and a move
   (dx, dz) along the ground, 0 to 180. */
double heading_against_travel(double heading, double dx, double dz);

/* Tracks from a CSV of played frames ("frame,object,x,y,z,heading,pitch,bank,fade"): the Master, the left
   and right foot and the foot parts by object name (a foot is a part too).  False, with the reason, when
   the text is not such a CSV or an object is missing from a frame. */
bool tracks_from_csv(const std::string &csv, const std::string &master, const std::string &left,
                     const std::string &right, const std::vector<std::string> &parts, WalkTracks *out,
                     std::string *error);

}  // namespace kalvern

#endif
