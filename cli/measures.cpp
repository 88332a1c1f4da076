/*
 * Boils the recorded tracks of a walk down to a few worst-case numbers and prints them.
 * tracks_from_csv builds a WalkTracks from text, measure_walk scans it and keeps each extreme
 * together with the frame it belongs to, and measures_text lays the result out in aligned lines;
 * nothing is kept between calls. An index i stands for the same recorded frame in the frame list
 * and in each track, which is why the reader insists on one row per object and frame. The
 * measuring loops stop at the shorter of the two lists, so a short or empty track simply adds
 * nothing.
 */
#include "measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "compare.h"

namespace kalvern {
namespace {

constexpr double kPi = 3.14159265358979323846;

double ground_distance(const kvh::Vec3 &a, const kvh::Vec3 &b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }
double distance(const kvh::Vec3 &a, const kvh::Vec3 &b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* Distance along the ground from p to the segment a-b. */
double ground_distance_to_segment(const kvh::Vec3 &p, const kvh::Vec3 &a, const kvh::Vec3 &b) {
  double ux = b[0] - a[0], uz = b[2] - a[2], len2 = ux * ux + uz * uz;
  // t is how far along a-b the nearest point lies, clamped so that it stays on the segment. With a
  // at (0,0), b at (2,0) and p at (3,1), t is 6/4 = 1.5, clamped to 1, and the distance is taken
  // to b: about 1.41. When a and b share a ground position, t is 0 and a itself is used.
  double t = len2 > 0 ? ((p[0] - a[0]) * ux + (p[2] - a[2]) * uz) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * ux), p[2] - (a[2] + t * uz));
}

bool finite(const kvh::Vec3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool track_finite(const Track &t, size_t i) {
  if (i < t.position.size() && !finite(t.position[i])) return false;
  if (i < t.rotation.size() && !finite(t.rotation[i])) return false;
  // A fade that is absent, or beyond the end of the list, does not count as a bad value.
  return !(i < t.fade.size() && t.fade[i] && !std::isfinite(*t.fade[i]));
}

bool planted(const Track &t, size_t i) { return i >= t.fade.size() || !t.fade[i] || *t.fade[i] == 0.0; }

// A move is booked on the later frame of its pair, so the first frame never carries a jump.
void jumps(const Track &t, const std::vector<double> &frames, Extreme *e) {
  for (size_t i = 1; i < t.position.size() && i < frames.size(); ++i)
    e->more(distance(t.position[i - 1], t.position[i]), frames[i]);
}

}  // namespace

double heading_against_travel(double heading, double dx, double dz) {
  /* The travel's own heading: a move along -Z is heading 0, along +X heading -pi/2. */
  double travel = std::atan2(-dx, -dz);
  // The remainder brings the difference into -pi to pi, however many turns the heading has run up.
  // Heading 3.1 against travel -3.1 differs by 6.2, which becomes about -0.083, or 4.8 degrees.
  double d = std::remainder(heading - travel, 2 * kPi);
  return std::fabs(d) * 180.0 / kPi;
}

WalkMeasures measure_walk(const WalkTracks &w, double contact_height) {
  WalkMeasures m;
  const std::vector<double> &frames = w.frames;
  size_t n = frames.size();
  for (size_t i = 0; i < n && !m.not_finite; ++i) {
    bool ok = track_finite(w.master, i) && track_finite(w.foot[0], i) && track_finite(w.foot[1], i);
    for (const Track &p : w.parts) ok = ok && track_finite(p, i);
    if (!ok) m.not_finite = frames[i];
  }
  for (const Track &p : w.parts)
    for (size_t i = 0; i < p.position.size() && i < n; ++i) {
      m.lowest.less(p.position[i][1], frames[i]);
      if (i == 0) continue;
      // Both ends of the step must be in contact, so the steps in which a part lands or lifts off
      // are not counted as skating.
      if (p.position[i - 1][1] > contact_height || p.position[i][1] > contact_height) continue;
      double d = ground_distance(p.position[i - 1], p.position[i]);
      ++m.contact_frames;
      if (d > kSlidePerFrame) ++m.sliding_frames;
      m.skate.more(d, frames[i]);
    }
  for (int s = 0; s < 2; ++s) {
    const Track &f = w.foot[s];
    jumps(f, frames, &m.foot_jump[s]);
    for (size_t i = 1; i < f.position.size() && i < n; ++i)
      if (planted(f, i - 1) && planted(f, i)) m.planted_slide.more(ground_distance(f.position[i - 1], f.position[i]), frames[i]);
  }
  jumps(w.master, frames, &m.master_jump);
  const Track &ma = w.master;
  for (size_t i = 0; i < ma.position.size() && i < n; ++i) {
    // Needs both feet at this frame, since the distance is to the line between them.
    if (i < w.foot[0].position.size() && i < w.foot[1].position.size())
      m.off_feet.more(ground_distance_to_segment(ma.position[i], w.foot[0].position[i], w.foot[1].position[i]),
                      frames[i]);
    /* The Master faces the point it reaches next: its heading is held against the move to the next frame. */
    if (i + 1 >= ma.position.size() || i + 1 >= n || i >= ma.rotation.size()) continue;
    double dx = ma.position[i + 1][0] - ma.position[i][0], dz = ma.position[i + 1][2] - ma.position[i][2];
    // A near-standstill has no dependable direction, so such frames are left out of both heading
    // measures.
    if (std::hypot(dx, dz) < kTravelPerFrame) continue;
    double angle = heading_against_travel(ma.rotation[i][0], dx, dz);
    m.heading.more(angle, frames[i]);
    // An angle of 170 degrees to the travel is 10 degrees from walking straight backward.
    m.heading_back.more(180.0 - angle, frames[i]);
  }
  return m;
}

std::string measures_text(const WalkMeasures &m, double contact_height) {
  std::string out;
  char buf[256];
  auto line = [&](const char *label, const Extreme &e, const char *unit) {
    if (e.found) std::snprintf(buf, sizeof buf, "%-36s%.3g%s (frame %g)\n", label, e.value, unit, e.frame);
    else std::snprintf(buf, sizeof buf, "%-36s-\n", label);
    out += buf;
  };
  // The share runs from 0 to 1: 3 sliding steps out of 12 in contact print as 25.0%.
  std::snprintf(buf, sizeof buf, "%-36s%.1f%% of %zu contact frames (below %.3g, moving more than %.3g)\n",
                "foot skate:", 100.0 * m.skate_share(), m.contact_frames, contact_height, kSlidePerFrame);
  out += buf;
  line("largest skate in contact:", m.skate, "");
  line("largest slide while the fade is 0:", m.planted_slide, "");
  line("largest one-frame move, Master:", m.master_jump, "");
  line("largest one-frame move, left foot:", m.foot_jump[0], "");
  line("largest one-frame move, right foot:", m.foot_jump[1], "");
  line("lowest point of a foot part:", m.lowest, "");
  line("largest heading against travel:", m.heading, " degrees");
  line("largest Master off its feet's line:", m.off_feet, "");
  if (m.not_finite) std::snprintf(buf, sizeof buf, "%-36sfrom frame %g\n", "values not finite:", *m.not_finite);
  else std::snprintf(buf, sizeof buf, "%-36snone\n", "values not finite:");
  out += buf;
  return out;
}

bool tracks_from_csv(const std::string &csv, const std::string &master, const std::string &left,
                     const std::string &right, const std::vector<std::string> &parts, WalkTracks *out,
                     std::string *error) {
  std::vector<std::string> lines = lines_of(csv);
  if (lines.empty() || lines[0] != "frame,object,x,y,z,heading,pitch,bank,fade") {
    *error = "not a CSV of played frames (its first line is not frame,object,x,y,z,heading,pitch,bank,fade)";
    return false;
  }
  /* Each wanted object's slot: 0 the Master, 1 and 2 the feet, then the parts. */
  std::map<std::string, std::vector<size_t>> slots;
  // One name may fill several slots, because a foot is usually listed among the parts too: the
  // left foot given as the first part fills slots 1 and 3, and each of its rows is stored in both.
  slots[master].push_back(0);
  slots[left].push_back(1);
  slots[right].push_back(2);
  for (size_t i = 0; i < parts.size(); ++i) slots[parts[i]].push_back(3 + i);
  std::vector<Track> tracks(3 + parts.size());
  WalkTracks w;
  for (size_t li = 1; li < lines.size(); ++li) {
    if (lines[li].empty()) continue;
    std::vector<std::string> f = fields_of(lines[li]);
    std::string where = "line " + std::to_string(li + 1);
    if (f.size() != 9) {
      *error = where + ": " + std::to_string(f.size()) + " fields, not 9";
      return false;
    }
    double v[8];
    for (int k = 0; k < 8; ++k) {
      // Skips the name in column 1: v[0] is the frame and v[1] to v[7] are columns 2 to 8. An
      // empty fade leaves v[7] unset, so the field is tested again before v[7] is read.
      size_t col = k == 0 ? 0 : k + 1;
      if (k == 7 && f[8].empty()) continue;
      char *end = nullptr;
      v[k] = std::strtod(f[col].c_str(), &end);
      // The whole field must be consumed, so "1.5x" is refused. strtod does accept "nan" and
      // "inf"; those pass here and show up later as not_finite.
      if (f[col].empty() || end != f[col].c_str() + f[col].size()) {
        *error = where + ": '" + f[col] + "' is not a number";
        return false;
      }
    }
    // A change of frame number opens a new frame, so the rows of one frame must stand together.
    // This comes before the name lookup, so rows of unwanted objects open frames too.
    if (w.frames.empty() || w.frames.back() != v[0]) w.frames.push_back(v[0]);
    auto it = slots.find(f[1]);
    if (it == slots.end()) continue;
    for (size_t slot : it->second) {
      Track &t = tracks[slot];
      // Before its row is added, a track must hold exactly one entry less than there are frames.
      // In the third frame 2 entries are right, 3 mean a second row in this frame and 1 means a
      // frame was skipped.
      if (t.position.size() + 1 != w.frames.size()) {
        *error = where + ": " + f[1] + " is missing from a frame, or twice in one";
        return false;
      }
      t.position.push_back({v[1], v[2], v[3]});
      t.rotation.push_back({v[4], v[5], v[6]});
      t.fade.push_back(f[8].empty() ? std::nullopt : std::optional<double>(v[7]));
    }
  }
  // Catches what the check per row cannot: an object absent from the last frames or from the whole
  // text. Slots sharing a name fill together, so testing the first is enough.
  for (auto &[name, ids] : slots)
    if (tracks[ids.front()].position.size() != w.frames.size()) {
      *error = "the CSV has no rows of " + name + " in every frame";
      return false;
    }
  w.master = tracks[0];
  w.foot[0] = tracks[1];
  w.foot[1] = tracks[2];
  w.parts.assign(tracks.begin() + 3, tracks.end());
  *out = std::move(w);
  return true;
}

}  // namespace kalvern
