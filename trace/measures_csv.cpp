/*
 * Turns the text of a CSV into walk tracks. The header line gives the column numbers, neighbouring
 * rows with the same frame number are gathered into one WalkFrame, and the closed frames go to
 * tracks_from_frames at the end. The rows of one frame must stand together: a number that comes
 * back after another opens a new frame and is not merged with the earlier one. The first failure
 * writes its reason to *error and returns false, with *out left as it was.
 */
#include "measures_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "compare.h"

namespace kalvern {

namespace {

/* The columns of a CSV of played frames, by name; -1 where it has none. */
struct CsvColumns {
  int frame = -1, object = -1, pos = -1, rot = -1, fade = -1, ground = -1, rest = -1, role = -1, speed = -1;
  size_t count = 0;
};

// False unless frame, object, the position, the rotation and fade are all there. The other columns
// are optional and stay -1, which the reader tests before it uses them. Column groups may come in
// any order.
bool columns_of(const std::string &header, CsvColumns *c) {
  std::vector<std::string> names = fields_of(header);
  auto at = [&](const char *name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  };
  /* Each group of columns stands together, in this order. */
  auto run = [&](std::initializer_list<const char *> group) {
    // The reader takes a group as first + k, so its columns must be neighbours: with x at 2, y has
    // to be at 3 and z at 4, and a header with x,z,y gives -1 for the whole group.
    int first = at(*group.begin()), k = 0;
    for (const char *name : group)
      if (first < 0 || at(name) != first + k++) return -1;
    return first;
  };
  c->count = names.size();
  c->frame = at("frame");
  c->object = at("object");
  c->pos = run({"x", "y", "z"});
  c->rot = run({"heading", "pitch", "bank"});
  c->fade = at("fade");
  c->ground = at("ground");
  c->rest = run({"rest_x", "rest_y", "rest_z", "rest_heading", "rest_pitch", "rest_bank"});
  c->role = at("role");
  c->speed = at("speed");
  return c->frame >= 0 && c->object >= 0 && c->pos >= 0 && c->rot >= 0 && c->fade >= 0;
}

std::string text_of(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The number must fill the whole field: "1.5" passes, "1.5m" and an empty field do not. strtod
// also takes "nan" and "inf", so a value that is not finite gets through to the measures.
bool number_field(const std::string &text, double *v) {
  if (text.empty()) return false;
  char *end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

/* The roles a row's object takes: those it is named for, and those of its role column that no name was
   given for. */
std::vector<int> roles_of_row(const std::string &object, const std::string *role_column,
                              const std::string *const (&named)[RoleCount]) {
  // A name given for a role switches that role off in the role column, so the two sources cannot
  // both claim it. Balls and toes have a null entry and come from the column alone.
  auto given = [&](int r) { return named[r] && !named[r]->empty(); };
  std::vector<int> roles;
  for (int r = 0; r < RoleCount; ++r)
    if (given(r) && object == *named[r]) roles.push_back(r);
  if (!role_column) return roles;
  size_t at = 0;
  while (at < role_column->size()) {
    size_t end = role_column->find(' ', at);
    if (end == std::string::npos) end = role_column->size();
    std::string word = role_column->substr(at, end - at);
    for (int r = 0; r < RoleCount; ++r)
      if (word == kRoleNames[r] && !given(r)) roles.push_back(r);
    at = end + 1;
  }
  return roles;
}

}  // namespace

bool tracks_from_csv(const std::string &csv, const CsvWalkNames &names, WalkTracks *out, std::string *error) {
  std::vector<std::string> lines = lines_of(csv);
  CsvColumns col;
  if (lines.empty() || !columns_of(lines[0], &col)) {
    *error = "not a CSV of played frames (its first line does not start frame,object,x,y,z,heading,pitch,bank,fade)";
    return false;
  }
  // Indexed by WalkRole, so the entries must keep the order of that enum.
  const std::string *const named[RoleCount] = {&names.master, &names.body, &names.hip, &names.left, nullptr, nullptr,
                                         &names.right, nullptr, nullptr};
  if (col.role < 0)
    for (int r : {RoleMaster, RoleFootL, RoleFootR})
      if (named[r]->empty()) {
        *error = std::string("the CSV names no roles: give the ") +
                 (r == RoleMaster ? "Master (--master)" : r == RoleFootL ? "left foot (--left)" : "right foot (--right)");
        return false;
      }
  // Numbers the objects by first appearance, 0 for the first, and keeps the number across frames,
  // as RoleSample::id requires.
  std::map<std::string, long long> ids;
  std::vector<WalkFrame> frames;
  WalkFrame current;
  std::vector<bool> seen_extra;
  bool open = false;
  double open_frame = 0;
  // Checks and stores the frame being gathered. It runs when the frame number changes and once
  // more after the last row; without that second call the last frame would be lost. A frame
  // without a Master is dropped before the other checks, so its missing feet or parts are no
  // error.
  auto close = [&]() -> bool {
    if (!open) return true;
    WalkFrame &f = current;
    open = false;
    if (!f.role[RoleMaster]) return true; /* no walk in this frame */
    // Further parts are stored by their place in names.parts. One without a row would otherwise go
    // on as a default sample at the origin.
    for (size_t k = 0; k < names.parts.size(); ++k)
      if (!seen_extra[k]) {
        *error = "frame " + text_of(open_frame) + " has no row of " + names.parts[k];
        return false;
      }
    for (int r : {RoleFootL, RoleFootR})
      if (!f.role[r] && named[r] && !named[r]->empty()) {
        *error = "frame " + text_of(open_frame) + " has no row of " + *named[r];
        return false;
      }
    frames.push_back(std::move(f));
    return true;
  };
  for (size_t li = 1; li < lines.size(); ++li) {
    if (lines[li].empty()) continue;
    std::vector<std::string> f = fields_of(lines[li]);
    std::string where = "line " + std::to_string(li + 1);
    if (f.size() != col.count) {
      *error = where + ": " + std::to_string(f.size()) + " fields, not " + std::to_string(col.count);
      return false;
    }
    auto read = [&](int column, double *v) {
      if (number_field(f[column], v)) return true;
      *error = where + ": '" + f[column] + "' is not a number";
      return false;
    };
    double frame;
    if (!read(col.frame, &frame)) return false;
    if (!open || frame != open_frame) {
      if (!close()) return false;
      current = WalkFrame{};
      current.frame = frame;
      current.extra_parts.assign(names.parts.size(), RoleSample{});
      seen_extra.assign(names.parts.size(), false);
      open = true;
      open_frame = frame;
    }
    const std::string &object = f[col.object];
    std::vector<int> roles = roles_of_row(object, col.role >= 0 ? &f[col.role] : nullptr, named);
    std::vector<size_t> extras;
    for (size_t k = 0; k < names.parts.size(); ++k)
      if (object == names.parts[k]) extras.push_back(k);
    // Rows of other objects are passed over here, after their field count and frame number were
    // checked but before their other numbers are read.
    if (roles.empty() && extras.empty()) continue;
    RoleSample s;
    s.id = ids.emplace(object, static_cast<long long>(ids.size())).first->second;
    for (int k = 0; k < 3; ++k)
      if (!read(col.pos + k, &s.position[k]) || !read(col.rot + k, &s.rotation[k])) return false;
    // An empty fade stays unset, which is kept apart from a fade of 0.
    if (!f[col.fade].empty()) {
      double v;
      if (!read(col.fade, &v)) return false;
      s.fade = v;
    }
    if (col.ground >= 0 && !read(col.ground, &s.ground)) return false;
    // The first rest field decides for all six: empty means no rest pose, otherwise each of them
    // must be a number.
    if (col.rest >= 0 && !f[col.rest].empty()) {
      RestPose rest;
      for (int k = 0; k < 3; ++k)
        if (!read(col.rest + k, &rest.position[k]) || !read(col.rest + 3 + k, &rest.rotation[k])) return false;
      s.rest = rest;
    }
    WalkFrame &wf = current;
    for (int r : roles) {
      if (wf.role[r]) {
        *error = where + ": a second " + kRoleNames[r] + " in frame " + text_of(frame) + " (" + object + ")";
        return false;
      }
      wf.role[r] = s;
      if (r == RoleMaster && col.speed >= 0 && !f[col.speed].empty()) {
        double v;
        if (!read(col.speed, &v)) return false;
        wf.speed = v;
      }
    }
    for (size_t k : extras) {
      if (seen_extra[k]) {
        *error = where + ": " + object + " twice in frame " + text_of(frame);
        return false;
      }
      wf.extra_parts[k] = s;
      seen_extra[k] = true;
    }
  }
  if (!close()) return false;
  if (frames.empty()) {
    *error = names.master.empty() ? "the CSV has no rows of a Master (its role column names none)"
                                  : "the CSV has no rows of " + names.master;
    return false;
  }
  // Feet found through the role column are checked here, once the frames with a walk are known. A
  // body or hip absent from some frame is no error; it merely gets no track.
  for (int r : {RoleFootL, RoleFootR})
    for (const WalkFrame &wf : frames)
      if (!wf.role[r]) {
        *error = "frame " + text_of(wf.frame) + " has no " + (r == RoleFootL ? "left" : "right") + " foot";
        return false;
      }
  *out = tracks_from_frames(frames);
  return true;
}

}  // namespace kalvern
