/*
 * Turns played frames into one track per part and measures the walk on them: foot skate, jumps,
 * heading, body placement, leg reach, crossed feet and feet left up in a stand. tracks_from_frames
 * lays the samples out in vectors indexed by frame, and measure_walk runs over these, with helpers
 * that add their figures to one shared WalkMeasures. measures_text and measures_json only print
 * that result. A track may be empty or shorter than the frame list, so the index is checked before
 * a sample is used. Y is height, X and Z span the ground, and rotation[0] is the heading in
 * radians.
 */
#include "measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

namespace kalvern {

// Indexed by role, in the same order as by_role in tracks_from_frames; the two must stay in step.
const char *const kRoleNames[RoleCount] = {"Master", "Body", "Hip", "FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR"};

namespace {

constexpr double kPi = 3.14159265358979323846;

// Leaves Y out, so a foot moving straight up or down has not moved by this distance.
double ground_distance(const kvh::Vec3 &a, const kvh::Vec3 &b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }
double distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* Distance along the ground from p to the segment a-b. */
double ground_distance_to_segment(const kvh::Vec3 &p, const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double ux = b[0] - a[0], uz = b[2] - a[2], len2 = ux * ux + uz * uz;
  // t is where p projects onto a-b, as a fraction of its length; the clamp below keeps it between
  // the ends. A segment of no length takes t = 0, which measures to a and avoids dividing by 0.
  double t = len2 > 0 ? ((p[0] - a[0]) * ux + (p[2] - a[2]) * uz) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * ux), p[2] - (a[2] + t * uz));
}

/* How far p lies beyond the nearer end of the segment a-b, along it and along the ground (0 or less:
   between its ends). */
double beyond_segment(const kvh::Vec3 &p, const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double ux = b[0] - a[0], uz = b[2] - a[2], len = std::hypot(ux, uz);
  // Both ends on one spot give no direction to measure along, so nothing counts as beyond them.
  if (!(len > 0)) return 0.0;
  // The signed distance from a toward b. On a segment 0.7 long, 0.9 gives max(-0.9, 0.2) = 0.2
  // beyond b, while 0.3 gives max(-0.3, -0.4) = -0.3, between the ends.
  double along = ((p[0] - a[0]) * ux + (p[2] - a[2]) * uz) / len;
  return std::max(-along, along - len);
}

/* Along the ground, the way a heading faces (heading 0: -Z) and its side (+X at heading 0). */
void facing_of(double heading, double *fx, double *fz) { *fx = -std::sin(heading), *fz = -std::cos(heading); }
void side_of(double heading, double *sx, double *sz) { *sx = std::cos(heading), *sz = -std::sin(heading); }

// Takes radians and gives 0 to 180 degrees. The remainder removes whole turns first, so headings
// equal to 350 and 10 degrees are 20 apart, not 340.
double angle_degrees(double a, double b) { return std::fabs(std::remainder(a - b, 2 * kPi)) * 180.0 / kPi; }

bool finite(const kvh::Vec3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A sample the track does not have counts as finite, so an absent or short track is not reported
// as a bad value.
bool track_finite(const Track &t, size_t i) {
  if (i < t.position.size() && !finite(t.position[i])) return false;
  if (i < t.rotation.size() && !finite(t.rotation[i])) return false;
  if (i < t.ground.size() && !std::isfinite(t.ground[i])) return false;
  return !(i < t.fade.size() && t.fade[i] && !std::isfinite(*t.fade[i]));
}

// A foot without a fade value counts as planted, just like one whose fade is exactly 0.
bool planted(const Track &t, size_t i) { return i >= t.fade.size() || !t.fade[i] || *t.fade[i] == 0.0; }
// Without a ground sample the ground is taken to be at height 0.
double ground_at(const Track &t, size_t i) { return i < t.ground.size() ? t.ground[i] : 0.0; }
double fade_at(const Track &t, size_t i) { return i < t.fade.size() && t.fade[i] ? *t.fade[i] : 0.0; }

// Each move is booked on the later of its two frames, so the first frame has none.
void jumps(const Track &t, const std::vector<double> &frames, Extreme *e) {
  for (size_t i = 1; i < t.position.size() && i < frames.size(); ++i)
    e->more(distance(t.position[i - 1], t.position[i]), frames[i]);
}

bool has(const Track &t, size_t i) { return i < t.position.size(); }

void measure_body(const WalkTracks &w, WalkMeasures &m) {
  const Track &b = w.body, &l = w.foot[0], &r = w.foot[1];
  double sum = 0;
  for (size_t i = 0; i < w.frames.size(); ++i) {
    // Frames lacking the body, a foot or the Master's heading are skipped before body_frames goes
    // up, so the mean below divides by just the frames that were summed.
    if (!has(b, i) || !has(l, i) || !has(r, i) || i >= w.master.rotation.size()) continue;
    double beyond = beyond_segment(b.position[i], l.position[i], r.position[i]);
    ++m.body_frames;
    if (beyond > kBodyOutsideTolerance) ++m.body_outside_frames;
    m.body_outside.more(beyond, w.frames[i]);
    double fx, fz;
    facing_of(w.master.rotation[i][0], &fx, &fz);
    double mx = (l.position[i][0] + r.position[i][0]) / 2, mz = (l.position[i][2] + r.position[i][2]) / 2;
    // The body's offset from the feet's midpoint, projected on the Master's facing: positive is
    // ahead, negative behind. At heading 0 the facing is -Z, so a body at Z 1.0 with the midpoint
    // at Z 1.2 gives 0.2.
    double offset = (b.position[i][0] - mx) * fx + (b.position[i][2] - mz) * fz;
    sum += offset;
    m.body_offset.farther(offset, w.frames[i]);
  }
  if (m.body_frames) m.body_offset_mean = sum / static_cast<double>(m.body_frames);
}

// Measures the hip-to-foot distance as a ratio to the same distance at rest, so 1 is the length
// the rig was built with. Without a rest pose for the hip nothing is measured, and a foot without
// one is left out.
void measure_reach(const WalkTracks &w, WalkMeasures &m) {
  const Track &hip = w.hip;
  if (hip.empty() || !hip.rest) return;
  for (int s = 0; s < 2; ++s) {
    const Track &foot = w.foot[s];
    if (!foot.rest) continue;
    double rest = distance(hip.rest->position, foot.rest->position);
    // The ratio divides by this length, so a rest pose with hip and foot on one spot is left out.
    if (!(rest > 1e-9)) continue;
    for (size_t i = 0; i < w.frames.size() && has(hip, i) && has(foot, i); ++i) {
      double length = distance(hip.position[i], foot.position[i]);
      // Compared here as well as in the measure itself, because reach_length and rest_length must
      // come from the same foot and frame as the largest ratio.
      if (!m.leg_reach.found || length / rest > m.leg_reach.value) {
        m.leg_reach.more(length / rest, w.frames[i]);
        m.reach_length = length;
        m.rest_length = rest;
      }
    }
  }
}

/* How far across the Master's facing the left foot stands from the right one in the rig as built, on the
   side +X takes at heading 0; 0 when the rest is not known. */
double rest_across(const WalkTracks &w) {
  const Track &l = w.foot[0], &r = w.foot[1];
  if (!w.master.rest || !l.rest || !r.rest) return 0.0;
  double sx, sz;
  side_of(w.master.rest->rotation[0], &sx, &sz);
  return (l.rest->position[0] - r.rest->position[0]) * sx + (l.rest->position[2] - r.rest->position[2]) * sz;
}

void measure_crossing(const WalkTracks &w, WalkMeasures &m) {
  const Track &l = w.foot[0], &r = w.foot[1];
  /* The left foot's own side: where it stands at rest (+X at heading 0, the rigs' convention, when the
     rest is not known). */
  double rest = rest_across(w), sign = rest < -1e-9 ? -1.0 : 1.0;
  // 0 also stands for a rest that is not known; the printing functions test for it before using
  // this.
  m.rest_stance = std::fabs(rest);
  for (size_t i = 0; i < w.frames.size(); ++i) {
    if (!has(l, i) || !has(r, i) || i >= w.master.rotation.size()) continue;
    double sx, sz;
    side_of(w.master.rotation[i][0], &sx, &sz);
    // Positive while the left foot keeps to its own side, negative once the feet cross. With a
    // rest of -0.2 the sign is -1, so a frame at -0.15 counts as a stance of 0.15, not as crossed.
    double across = sign * ((l.position[i][0] - r.position[i][0]) * sx + (l.position[i][2] - r.position[i][2]) * sz);
    // The signed value goes in, so crossed feet also show as a narrowest stance below 0; the
    // crossing itself is kept as a positive depth.
    m.stance.less(across, w.frames[i]);
    if (across < -kCrossedTolerance) {
      ++m.crossed_frames;
      m.crossed.more(-across, w.frames[i]);
    }
  }
}

/* The walk stands in frame i when its "Speed" is 0 there, or when its Master and feet have not moved
   since the frame before (the end hold at the end of the markers keeps everything where it is). */
bool stands(const WalkTracks &w, size_t i) {
  if (i < w.speed.size() && w.speed[i] && *w.speed[i] == 0.0) return true;
  // With no frame before it to compare with, the first frame stands only by its speed.
  if (i == 0) return false;
  // A track with no sample in this frame does not speak against standing; the return below still
  // asks for a Master track.
  auto still = [&](const Track &t) {
    if (!has(t, i)) return true;
    if (distance(t.position[i - 1], t.position[i]) > kStillTolerance) return false;
    // One tolerance serves both moves and turns, so the angle goes back from degrees to radians
    // before it is compared.
    return i >= t.rotation.size() || angle_degrees(t.rotation[i - 1][0], t.rotation[i][0]) * kPi / 180 <= kStillTolerance;
  };
  return !w.master.empty() && still(w.master) && still(w.foot[0]) && still(w.foot[1]);
}

void measure_lifted(const WalkTracks &w, const MeasureSettings &settings, WalkMeasures &m) {
  long run = 0;
  for (size_t i = 0; i < w.frames.size(); ++i) {
    // Counts standing frames in a row, and a moving frame starts the count over. With a grace of
    // 2, a stand over indices 10 to 14 has run 3 at index 12, the first one measured.
    run = stands(w, i) ? run + 1 : 0;
    if (run <= settings.stand_grace) continue;
    /* Standing, every foot part is down on the ground under it: a toe left
       up after a heel strike or a heel up before toe-off shows here. */
    for (const Track &p : w.parts)
      if (has(p, i)) m.stand_height.more(p.position[i][1] - ground_at(p, i), w.frames[i]);
    // The higher fade of the two speaks for the frame, so a frame with both feet lifted is counted
    // once.
    double fade = std::max(fade_at(w.foot[0], i), fade_at(w.foot[1], i));
    if (!(fade > kLiftedFade)) continue;
    ++m.lifted_frames;
    m.lifted_fade.more(fade, w.frames[i]);
  }
}

}  // namespace

// Gives 0 when facing the way of travel and 180 when facing away from it. A move of length 0 has
// no direction, yet atan2 still returns an angle for it, so the caller has to leave such moves
// out, as measure_walk does.
double heading_against_travel(double heading, double dx, double dz) {
  /* The travel's own heading: a move along -Z is heading 0, along +X heading -pi/2. */
  double travel = std::atan2(-dx, -dz);
  return angle_degrees(heading, travel);
}

// Sorts the markers by X, which the search in height_under depends on. Markers with a value not
// finite are dropped, since a NaN would break the ordering the sort needs. Each entry keeps its
// index in the given list to settle ties later.
GroundMarkers::GroundMarkers(const std::vector<kvh::Vec3> &markers) {
  for (size_t i = 0; i < markers.size(); ++i)
    if (finite(markers[i])) by_x_.push_back({markers[i][0], markers[i][2], markers[i][1], i});
  std::sort(by_x_.begin(), by_x_.end(), [](const Entry &a, const Entry &b) { return a.x < b.x; });
}

// Gives the height of the marker nearest to p along the ground, whatever p's own height; without
// markers, or for a point that is not finite, it is 0.
double GroundMarkers::height_under(const kvh::Vec3 &p) const {
  if (by_x_.empty() || !finite(p)) return 0.0;
  /* Outward from the point's X both ways, until a marker's X alone lies farther than the nearest found. */
  auto start = std::lower_bound(by_x_.begin(), by_x_.end(), p[0], [](const Entry &e, double x) { return e.x < x; });
  const Entry *best = nullptr;
  double best_d2 = INFINITY;
  auto consider = [&](const Entry &e) {
    double dx = e.x - p[0], dz = e.z - p[2], d2 = dx * dx + dz * dz;
    // Of two markers equally near, the one earlier in the given list wins, so the result does not
    // depend on the direction of the scan or on how the sort placed equal X values.
    if (d2 < best_d2 || (d2 == best_d2 && best && e.order < best->order)) best = &e, best_d2 = d2;
  };
  // The bound starts infinite and shrinks with each nearer marker: for a point at X 2 with the
  // best 0.5 away, the scan ends at the first X above 2.5. The <= keeps a marker exactly at the
  // bound in play, so the tie rule still sees it.
  for (auto it = start; it != by_x_.end() && (it->x - p[0]) * (it->x - p[0]) <= best_d2; ++it) consider(*it);
  // The scan to the left starts with the bound found on the right, and start itself has already
  // been considered.
  for (auto it = start; it != by_x_.begin();) {
    --it;
    if ((p[0] - it->x) * (p[0] - it->x) > best_d2) break;
    consider(*it);
  }
  return best ? best->y : 0.0;
}

// A role gets a track only if it is present in every frame, so the tracks made here run the full
// length of the frame list and index i means the same frame in all of them. A role missing from
// even one frame leaves its track empty.
WalkTracks tracks_from_frames(const std::vector<WalkFrame> &frames) {
  WalkTracks w;
  auto every = [&](auto has_it) {
    // No frames counts as not present; this keeps track_of and the id lookups below from calling
    // front() on an empty list.
    if (frames.empty()) return false;
    for (const WalkFrame &f : frames)
      if (!has_it(f)) return false;
    return true;
  };
  auto track_of = [&](auto sample_of) {
    Track t;
    for (const WalkFrame &f : frames) {
      const RoleSample &s = sample_of(f);
      t.position.push_back(s.position);
      t.rotation.push_back(s.rotation);
      t.fade.push_back(s.fade);
      t.ground.push_back(s.ground);
    }
    // The rest pose is taken from the first frame alone.
    t.rest = sample_of(frames.front()).rest;
    return t;
  };
  for (const WalkFrame &f : frames) {
    w.frames.push_back(f.frame);
    w.speed.push_back(f.speed);
  }
  // Ball and toe roles have no track of their own name, hence the nulls; they are measured only
  // through parts.
  Track *by_role[RoleCount] = {&w.master, &w.body, &w.hip, &w.foot[0], nullptr, nullptr, &w.foot[1], nullptr, nullptr};
  std::set<long long> parts;
  for (int r = 0; r < RoleCount; ++r) {
    if (!every([r](const WalkFrame &f) { return f.role[r].has_value(); })) continue;
    auto sample = [r](const WalkFrame &f) -> const RoleSample & { return *f.role[r]; };
    if (by_role[r]) *by_role[r] = track_of(sample);
    // An id goes into parts once. If two roles shared one, its contact frames would otherwise be
    // counted twice in the skate.
    if (r >= kFirstFootPart && parts.insert(frames.front().role[r]->id).second) w.parts.push_back(track_of(sample));
  }
  // The first frame decides which extra parts are looked at; one whose index a later frame lacks
  // is dropped. The shared id set also keeps out extras already added under a role.
  for (size_t k = 0; !frames.empty() && k < frames.front().extra_parts.size(); ++k) {
    if (!every([k](const WalkFrame &f) { return k < f.extra_parts.size(); })) continue;
    if (parts.insert(frames.front().extra_parts[k].id).second)
      w.parts.push_back(track_of([k](const WalkFrame &f) -> const RoleSample & { return f.extra_parts[k]; }));
  }
  return w;
}

WalkMeasures measure_walk(const WalkTracks &w, const MeasureSettings &settings) {
  WalkMeasures m;
  const std::vector<double> &frames = w.frames;
  size_t n = frames.size();
  // Ends at the first frame with a bad value, the only one reported. The measures below still run
  // over all frames.
  for (size_t i = 0; i < n && !m.not_finite; ++i) {
    bool ok = track_finite(w.master, i) && track_finite(w.foot[0], i) && track_finite(w.foot[1], i) &&
              track_finite(w.body, i) && track_finite(w.hip, i);
    for (const Track &p : w.parts) ok = ok && track_finite(p, i);
    if (!ok) m.not_finite = frames[i];
  }
  for (const Track &p : w.parts)
    for (size_t i = 0; i < p.position.size() && i < n; ++i) {
      double over = p.position[i][1] - ground_at(p, i);
      m.lowest.less(p.position[i][1], frames[i]);
      m.over_ground.less(over, frames[i]);
      // The first frame has heights to record but no move to judge.
      if (i == 0) continue;
      // Contact needs the part low in both frames, so touching down and lifting off are not taken
      // for skate. With a contact height of 0.02, heights of 0.01 and then 0.03 leave the pair
      // out.
      if (p.position[i - 1][1] - ground_at(p, i - 1) > settings.contact_height || over > settings.contact_height)
        continue;
      double d = ground_distance(p.position[i - 1], p.position[i]);
      // Counted per part, not per frame of the walk: four parts on the ground through one move add
      // four.
      ++m.contact_frames;
      if (d > kSlidePerFrame) ++m.sliding_frames;
      m.skate.more(d, frames[i]);
    }
  for (int s = 0; s < 2; ++s) {
    const Track &f = w.foot[s];
    jumps(f, frames, &m.foot_jump[s]);
    // Goes by the fade instead of the height, and needs the foot planted at both ends of the move.
    for (size_t i = 1; i < f.position.size() && i < n; ++i)
      if (planted(f, i - 1) && planted(f, i)) m.planted_slide.more(ground_distance(f.position[i - 1], f.position[i]), frames[i]);
  }
  jumps(w.master, frames, &m.master_jump);
  const Track &ma = w.master;
  for (size_t i = 0; i < ma.position.size() && i < n; ++i) {
    if (has(w.foot[0], i) && has(w.foot[1], i))
      m.off_feet.more(ground_distance_to_segment(ma.position[i], w.foot[0].position[i], w.foot[1].position[i]),
                      frames[i]);
    if (i > 0 && i < ma.rotation.size()) m.heading_step.more(angle_degrees(ma.rotation[i][0], ma.rotation[i - 1][0]), frames[i]);
    /* The Master faces the point it reaches next: its heading is held against the move to the next frame. */
    if (i + 1 >= ma.position.size() || i + 1 >= n || i >= ma.rotation.size()) continue;
    double dx = ma.position[i + 1][0] - ma.position[i][0], dz = ma.position[i + 1][2] - ma.position[i][2];
    // The direction of a very short move is mostly noise, so a Master that hardly moves is not
    // judged.
    if (std::hypot(dx, dz) < kTravelPerFrame) continue;
    double angle = heading_against_travel(ma.rotation[i][0], dx, dz);
    m.heading.more(angle, frames[i]);
    // The same angle seen from behind: 170 degrees against the travel is 10 here, so a walk going
    // backward gives small values in this measure and large ones in the other.
    m.heading_back.more(180.0 - angle, frames[i]);
  }
  measure_body(w, m);
  measure_reach(w, m);
  measure_crossing(w, m);
  measure_lifted(w, settings, m);
  return m;
}

// Writes one line per measure, with "-" where there is no value, so the set of lines stays the
// same for any walk. The lambdas and the code between them share buf, so a text made in it has to
// be used or copied before the next one is made.
std::string measures_text(const WalkMeasures &m, const MeasureSettings &settings) {
  std::string out;
  char buf[320];
  // Taking text as a string matters: callers pass buf itself, and the copy made for the parameter
  // is what lets snprintf write to buf while reading the text.
  auto put = [&](const char *label, const std::string &text) {
    std::snprintf(buf, sizeof buf, "%-36s%s\n", label, text.c_str());
    out += buf;
  };
  auto figure = [&](const Extreme &e, const char *unit) {
    if (!e.found) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.3g%s (frame %g)", e.value, unit, e.frame);
    return std::string(buf);
  };
  auto line = [&](const char *label, const Extreme &e, const char *unit = "") { put(label, figure(e, unit)); };
  std::snprintf(buf, sizeof buf, "%.1f%% of %zu contact frames (below %.3g, moving more than %.3g)",
                100.0 * m.skate_share(), m.contact_frames, settings.contact_height, kSlidePerFrame);
  put("foot skate:", buf);
  line("largest skate in contact:", m.skate);
  line("largest slide while the fade is 0:", m.planted_slide);
  line("largest one-frame move, Master:", m.master_jump);
  line("largest one-frame move, left foot:", m.foot_jump[0]);
  line("largest one-frame move, right foot:", m.foot_jump[1]);
  line("lowest point of a foot part:", m.lowest);
  line("lowest foot part over its ground:", m.over_ground);
  line("largest heading against travel:", m.heading, " degrees");
  line("largest heading change in a frame:", m.heading_step, " degrees");
  line("largest Master off its feet's line:", m.off_feet);
  /* A count of frames, and where one was counted the largest value and its frame. */
  auto count = [&](size_t frames, const std::string &of, const char *before, const char *after, const Extreme &e) {
    // Here frames is a count and e.frame the frame of the largest value; a count of 0 prints
    // without the bracket.
    std::string text = std::to_string(frames) + of;
    if (frames && e.found) {
      std::snprintf(buf, sizeof buf, " (largest %s%.3g%s, frame %g)", before, e.value, after, e.frame);
      text += buf;
    }
    return text;
  };
  if (m.body_frames) {
    put("body outside its feet's segment:",
        count(m.body_outside_frames, " of " + std::to_string(m.body_frames) + " frames", "", " beyond a foot",
              m.body_outside));
    std::snprintf(buf, sizeof buf, "mean %.3g, largest %.3g (frame %g)", m.body_offset_mean, m.body_offset.value,
                  m.body_offset.frame);
    put("body ahead of its feet's midpoint:", buf);
  } else {
    put("body outside its feet's segment:", "-");
    put("body ahead of its feet's midpoint:", "-");
  }
  if (m.leg_reach.found) {
    std::snprintf(buf, sizeof buf, "%.3g x rest (%.3g against %.3g, frame %g)", m.leg_reach.value, m.reach_length,
                  m.rest_length, m.leg_reach.frame);
    put("largest leg reach, hip to ankle:", buf);
  } else {
    put("largest leg reach, hip to ankle:", "-");
  }
  put("feet crossed over the travel:", count(m.crossed_frames, " frames", "", "", m.crossed));
  // The ratio needs a rest stance above 0 to divide by. A narrowest stance of 0.05 against 0.2 at
  // rest prints as "0.05, 0.25 x its 0.2 at rest"; without a rest the value stands alone.
  if (m.stance.found && m.rest_stance > 0)
    std::snprintf(buf, sizeof buf, "%.3g, %.3g x its %.3g at rest (frame %g)", m.stance.value,
                  m.stance.value / m.rest_stance, m.rest_stance, m.stance.frame);
  else if (m.stance.found)
    std::snprintf(buf, sizeof buf, "%.3g (frame %g)", m.stance.value, m.stance.frame);
  else
    std::snprintf(buf, sizeof buf, "-");
  put("narrowest stance across the facing:", buf);
  put("foot lifted while the walk stands:",
      count(m.lifted_frames, " frames after the first " + std::to_string(settings.stand_grace) + " of a stand", "fade ",
            "", m.lifted_fade));
  line("highest foot part while it stands:", m.stand_height);
  if (m.not_finite) std::snprintf(buf, sizeof buf, "from frame %g", *m.not_finite);
  else std::snprintf(buf, sizeof buf, "none");
  put("values not finite:", buf);
  return out;
}

// Writes the same result as an object whose keys keep the order they are assigned in, which
// ordered_json guarantees and plain json does not.
std::string measures_json(const WalkMeasures &m, const MeasureSettings &settings, int indent) {
  using json = nlohmann::ordered_json;
  /* Not-finite values have no JSON number: they are written as null, like a measure with no value. */
  auto num = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
  // A braced list of pairs that each start with a string becomes a JSON object; if one entry had
  // another form, the whole list would become an array.
  auto ext = [&](const Extreme &e) { return e.found ? json{{"value", num(e.value)}, {"frame", num(e.frame)}} : json(nullptr); };
  json j;
  j["contact_height"] = num(settings.contact_height);
  j["skate"] = {{"contact_frames", m.contact_frames}, {"sliding_frames", m.sliding_frames},
                {"share", num(m.skate_share())}, {"largest", ext(m.skate)}};
  j["planted_slide"] = ext(m.planted_slide);
  j["jump"] = {{"master", ext(m.master_jump)}, {"left_foot", ext(m.foot_jump[0])}, {"right_foot", ext(m.foot_jump[1])}};
  j["lowest"] = ext(m.lowest);
  j["over_ground"] = ext(m.over_ground);
  j["heading"] = ext(m.heading);
  j["heading_backward"] = ext(m.heading_back);
  j["heading_step"] = ext(m.heading_step);
  j["off_feet"] = ext(m.off_feet);
  // Null when no frame could be measured, which keeps "not measured" apart from a true count of 0.
  j["body"] = m.body_frames ? json{{"frames", m.body_frames},
                                   {"outside_frames", m.body_outside_frames},
                                   {"outside", ext(m.body_outside)},
                                   {"offset_mean", num(m.body_offset_mean)},
                                   {"offset", ext(m.body_offset)}}
                            : json(nullptr);
  j["leg_reach"] = m.leg_reach.found ? json{{"ratio", ext(m.leg_reach)},
                                            {"length", num(m.reach_length)},
                                            {"rest_length", num(m.rest_length)}}
                                     : json(nullptr);
  j["crossed"] = {{"frames", m.crossed_frames}, {"largest", ext(m.crossed)}};
  // A rest of 0 may mean that it is not known, so it is written as null.
  j["stance"] = {{"narrowest", ext(m.stance)}, {"rest", m.rest_stance > 0 ? num(m.rest_stance) : json(nullptr)}};
  j["lifted"] = {{"frames", m.lifted_frames}, {"grace", settings.stand_grace}, {"largest_fade", ext(m.lifted_fade)},
                 {"highest_part", ext(m.stand_height)}};
  j["not_finite_from"] = m.not_finite ? num(*m.not_finite) : json(nullptr);
  // A negative indent puts everything on one line; 0 or more breaks lines and indents by that many
  // spaces.
  return j.dump(indent);
}

}  // namespace kalvern
