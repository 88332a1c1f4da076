/*
 * Judges recorded frames against the limits given in one script line. walk_expect picks the
 * measure by its second word, cuts off a trailing frame range, reads the remaining words and then
 * compares; a check that fails throws UserError and one that holds returns true. Most forms just
 * read the recorded trace, but scrub drives the host through the recorded frames again and
 * compares fresh samples with the old ones. Limits are tested as !(value <= limit) or !(value >=
 * limit), so a value that is not a number fails, and one equal to the limit passes even though the
 * words say "below" or "above".
 */
#include "walk_expect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "glob.h"
#include "measures.h"

namespace kalvern {
namespace {

using Words = std::vector<std::string>;

// Takes the word whole or not at all: "1.5m" fails because strtod stops before its end, and "inf",
// "nan" or an overflowing "1e999" fail the finite test. Callers can therefore compare the result
// without checking it again.
double number_word(const std::string &word) {
  char *end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(v))
    throw UserError("'" + word + "' is not a number");
  return v;
}

// Takes doubles only, so formats must use floating conversions such as %g even for counts, which
// callers cast or let convert. Unused trailing values are ignored. Names are joined on outside,
// where their length cannot run into the 256-byte buffer.
std::string fmt(const char *format, double a, double b = 0, double c = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

/* "below LIMIT" (or "above LIMIT") at words[at]. */
double limit_after(const Words &w, size_t at, const char *word, const char *usage) {
  // The size is tested first, so neither w[at] nor w[at + 1] is read past the end of a short line.
  if (w.size() <= at + 1 || w[at] != word) throw UserError(std::string("usage: ") + usage);
  return number_word(w[at + 1]);
}

void need_walk(const Summary &s, const Trace &t) {
  if (!s.has_walk && !t.frames.empty()) /* no frames in a chosen range: nothing to check */
    throw UserError("no walk was recorded: play frames of an instance with a rig first");
}

// The remainder brings the difference to within half a turn, so headings on either side of the
// wrap stay close: 3.1 and -3.1 differ by 6.2, which becomes about 0.083 radians.
double angle_difference(double a, double b) { return std::fabs(std::remainder(a - b, 2 * 3.14159265358979323846)); }

// Folds position, rotation and fade into one number by taking the largest difference, so a single
// tolerance covers lengths, radians and weights alike.
double pose_difference(const Pose &a, const Pose &b) {
  double d = 0;
  for (int c = 0; c < 3; ++c) {
    d = std::max(d, std::fabs(a.position[c] - b.position[c]));
    d = std::max(d, angle_difference(a.rotation[c], b.rotation[c]));
  }
  // A weight present on one side only has nothing to be subtracted from, so it counts as a
  // difference of at least 1, well over the default scrub tolerance.
  if (a.fade.has_value() != b.fade.has_value()) return std::max(d, 1.0);
  if (a.fade) d = std::max(d, std::fabs(*a.fade - *b.fade));
  return d >= 0 ? d : INFINITY; /* a value that is not a number differs from everything */
}

void expect_jump(const Trace &t, const Words &w) {
  const char *usage = "expect jump OBJECT-OR-PATTERN below METRES";
  if (w.size() != 5) throw UserError(std::string("usage: ") + usage);
  double limit = limit_after(w, 3, "below", usage);
  bool any = false;
  for (size_t o = 0; o < t.names.size(); ++o) {
    if (!glob_match(w[2], t.names[o])) continue;
    any = true;
    Extreme e;
    // Compares neighbouring records, so the first one has no move. Within a frame window the step
    // into its first frame is not measured either, because the record before it has been cut away.
    for (size_t i = 1; i < t.frames.size(); ++i) {
      if (o >= t.frames[i].poses.size() || o >= t.frames[i - 1].poses.size()) continue;
      const kvh::Vec3 &p = t.frames[i - 1].poses[o].position, &q = t.frames[i].poses[o].position;
      e.more(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2])),
             t.frames[i].frame);
    }
    if (e.found && !(e.value <= limit))
      throw UserError(t.names[o] + fmt(" moves %.6g in one frame at frame %g, above %g", e.value, e.frame, limit));
  }
  // A pattern that matches nothing is an error, otherwise a misspelt object name would pass as an
  // object that does not jump.
  if (!any) throw UserError("no recorded object matches '" + w[2] + "'");
}

/* The recorded frames from first to last only. */
Trace frames_between(const Trace &t, double first, double last) {
  // Copying the trace keeps its names, objects and contact height, which the checks need beside
  // the frames. Both ends are included, and first greater than last leaves no frames.
  Trace part = t;
  part.frames.clear();
  for (const FrameRecord &f : t.frames)
    if (f.frame >= first && f.frame <= last) part.frames.push_back(f);
  return part;
}

}  // namespace

ScrubResult scrub_against_play(Session &session, uint32_t seed) {
  ScrubResult r;
  Trace &t = session.trace();
  // A reference to the live recording, not a copy. sample_frame returns its record without adding
  // it to the trace, so the loop below does not itself change what it compares with.
  const std::vector<FrameRecord> &played = t.frames;
  std::vector<size_t> order(played.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  /* Fisher-Yates on the generator's raw numbers: the same order on every platform. */
  std::mt19937 random(seed);
  // random() % i picks from 0 to i - 1, so an entry may stay where it is. With zero or one frame
  // the loop does not run.
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random() % i]);
  for (size_t i : order) {
    session.host().evaluate(played[i].frame);
    session.show_messages();
    FrameRecord again = sample_frame(session.host(), t, played[i].frame, 0);
    for (size_t o = 0; o < again.poses.size() && o < played[i].poses.size(); ++o) {
      double d = pose_difference(again.poses[o], played[i].poses[o]);
      // Strictly greater, so among equal differences the first one met in shuffled order is
      // reported, and object stays empty when nothing differs.
      if (d > r.largest_difference) {
        r.largest_difference = d;
        r.frame = played[i].frame;
        r.object = o < t.names.size() ? t.names[o] : "?";
      }
    }
  }
  // The shuffle ends on an arbitrary frame; this brings the host back to where playing left it.
  if (!played.empty()) session.host().evaluate(played.back().frame);
  session.show_messages();
  return r;
}

bool walk_expect(Session &session, const Words &all) {
  if (all.size() < 2) return false;
  const std::string &what = all[1];
  // Lists the names that have a branch below. The last branch is a plain else that serves
  // between-feet, so a name added here without its own branch would be checked as between-feet.
  static const char *const names[] = {"jump",         "scrub",       "finite",     "skate",     "planted-slide",
                                      "ground",       "lowest",      "heading",    "heading-backward",
                                      "heading-step", "between-feet", "body-outside", "body-offset",
                                      "leg-reach",    "crossed",     "stance",     "lifted",    "stand-height"};
  bool known = false;
  for (const char *n : names) known = known || what == n;
  if (!known) return false;
  /* "frames FIRST LAST" at the end: only the recorded frames between them count. */
  Words w = all;
  const Trace *trace = &session.trace();
  Trace window;
  // The range is cut off before the word counts are checked: "expect finite frames 1 10" has five
  // words and goes on as "expect finite". Five is the shortest line that can hold a name and a
  // range.
  if (w.size() >= 5 && w[w.size() - 3] == "frames") {
    if (what == "scrub") throw UserError("'expect scrub' takes the whole recorded range, not 'frames'");
    window = frames_between(session.trace(), number_word(w[w.size() - 2]), number_word(w[w.size() - 1]));
    w.resize(w.size() - 3);
    // window is declared outside this block because trace points to it for the rest of the
    // function.
    trace = &window;
  }
  const Trace &t = *trace;
  if (what == "jump") {
    expect_jump(t, w);
    return true;
  }
  if (what == "scrub") {
    if (w.size() > 3) throw UserError("usage: expect scrub [TOLERANCE]");
    // Without a tolerance the replay may differ by no more than 1e-9.
    double tol = w.size() > 2 ? number_word(w[2]) : 1e-9;
    if (session.trace().frames.empty()) throw UserError("no frames were played: nothing to scrub");
    ScrubResult r = scrub_against_play(session, 1);
    if (!(r.largest_difference <= tol))
      throw UserError("scrubbing differs from playing: " + r.object +
                      fmt(" by %.6g at frame %g, above %g", r.largest_difference, r.frame, tol));
    return true;
  }
  if (what == "finite") {
    if (w.size() != 2) throw UserError("usage: expect finite");
    for (const FrameRecord &f : t.frames)
      for (size_t o = 0; o < f.poses.size(); ++o) {
        const Pose &p = f.poses[o];
        bool ok = !(p.fade && !std::isfinite(*p.fade));
        for (int c = 0; c < 3; ++c) ok = ok && std::isfinite(p.position[c]) && std::isfinite(p.rotation[c]);
        if (!ok) throw UserError((o < t.names.size() ? t.names[o] : "?") + fmt(" is not finite at frame %g", f.frame));
      }
    // The poses cover the tracked objects; the walk's own samples may come from objects that are
    // not tracked, so they are checked through the measures as well.
    Summary s = summarize(t);
    if (s.has_walk && s.measures.not_finite)
      throw UserError(fmt("the walk is not finite at frame %g", *s.measures.not_finite));
    return true;
  }
  /* The words are checked before the walk is measured, so a mistyped line says so first. */
  Summary s;
  MeasureSettings settings;
  settings.contact_height = t.contact_height;
  // Reads settings when called, so a branch that changes them must do so first. The returned
  // reference points into s, which lives until the function returns.
  auto measured = [&]() -> const WalkMeasures & {
    s = summarize(t, settings);
    need_walk(s, t);
    return s.measures;
  };
  /* "below LIMIT" and nothing else, the words checked first. */
  auto one_limit = [&](const std::string &usage) {
    if (w.size() != 4) throw UserError("usage: " + usage);
    return limit_after(w, 2, "below", usage.c_str());
  };
  if (what == "skate") {
    const char *usage = "expect skate below SHARE [METRES]";
    if (w.size() < 4 || w.size() > 5) throw UserError(std::string("usage: ") + usage);
    double share = limit_after(w, 2, "below", usage);
    // Without METRES the slide limit is infinite, so the second check lets any slide through that
    // is a number.
    double slide = w.size() == 5 ? number_word(w[4]) : INFINITY;
    const WalkMeasures &m = measured();
    if (!(m.skate_share() <= share))
      throw UserError(fmt("foot skate on %.4g of %g contact frames, above %g", m.skate_share(),
                          static_cast<double>(m.contact_frames), share));
    if (m.skate.found && !(m.skate.value <= slide))
      throw UserError(fmt("a foot part in contact slides %.6g at frame %g, above %g", m.skate.value, m.skate.frame,
                          slide));
  } else if (what == "planted-slide") {
    const char *usage = "expect planted-slide below METRES";
    if (w.size() != 4) throw UserError(std::string("usage: ") + usage);
    double limit = limit_after(w, 2, "below", usage);
    const WalkMeasures &m = measured();
    if (m.planted_slide.found && !(m.planted_slide.value <= limit))
      throw UserError(fmt("a foot slides %.6g at frame %g while its fade is 0, above %g", m.planted_slide.value,
                          m.planted_slide.frame, limit));
  } else if (what == "ground" || what == "lowest") {
    std::string usage = "expect " + what + " above METRES";
    if (w.size() != 4) throw UserError("usage: " + usage);
    double limit = limit_after(w, 2, "above", usage.c_str());
    const WalkMeasures &m = measured();
    // The two forms share their words and differ in the measure: ground is the height over the
    // ground under the part, lowest the height reached as such.
    bool own = what == "ground";
    const Extreme &e = own ? m.over_ground : m.lowest;
    if (e.found && !(e.value >= limit))
      throw UserError(fmt(own ? "a foot part stands %.6g above the ground under it at frame %g, below %g"
                              : "a foot part reaches down to %.6g at frame %g, below %g",
                          e.value, e.frame, limit));
  } else if (what == "heading-step") {
    double limit = one_limit("expect heading-step below DEGREES");
    const WalkMeasures &m = measured();
    if (m.heading_step.found && !(m.heading_step.value <= limit))
      throw UserError(fmt("the Master's heading turns %.4g degrees in one frame at frame %g, above %g",
                          m.heading_step.value, m.heading_step.frame, limit));
  } else if (what == "body-outside" || what == "body-offset") {
    bool outside = what == "body-outside";
    std::string usage = outside ? "expect body-outside below FRAMES" : "expect body-offset below METRES [MEAN]";
    // Four words fit both forms; a fifth, the limit on the mean, is accepted for body-offset
    // alone.
    if (w.size() != 4 && (outside || w.size() != 5)) throw UserError("usage: " + usage);
    double limit = limit_after(w, 2, "below", usage.c_str());
    double mean_limit = w.size() == 5 ? number_word(w[4]) : INFINITY;
    const WalkMeasures &m = measured();
    if (outside && !(static_cast<double>(m.body_outside_frames) <= limit))
      throw UserError(fmt("the body stands outside the segment between its feet in %g of %g frames, above %g",
                          static_cast<double>(m.body_outside_frames), static_cast<double>(m.body_frames), limit) +
                      fmt(" (%.4g beyond a foot at frame %g)", m.body_outside.value, m.body_outside.frame));
    // The offset is signed, negative when the body is behind, so its size is compared and its sign
    // picks the wording: -0.3 fails a limit of 0.2 as "0.3 behind".
    if (!outside && m.body_offset.found && !(std::fabs(m.body_offset.value) <= limit))
      throw UserError(fmt("the body stands %.4g ", std::fabs(m.body_offset.value)) +
                      (m.body_offset.value < 0 ? "behind" : "ahead of") +
                      fmt(" its feet's midpoint at frame %g, more than %g", m.body_offset.frame, limit));
    // The mean is checked separately, since a body that leans slightly one way throughout can stay
    // under the peak limit. With no body frames there is no mean to judge.
    if (!outside && m.body_frames && !(std::fabs(m.body_offset_mean) <= mean_limit))
      throw UserError(fmt("the body stands %.4g from its feet's midpoint on average (+ ahead), more than %g",
                          m.body_offset_mean, mean_limit));
  } else if (what == "leg-reach") {
    double limit = one_limit("expect leg-reach below RATIO");
    const WalkMeasures &m = measured();
    if (m.leg_reach.found && !(m.leg_reach.value <= limit))
      throw UserError(fmt("a leg reaches %.4g times its rest length at frame %g, above %g", m.leg_reach.value,
                          m.leg_reach.frame, limit) +
                      fmt(" (%.4g against %.4g)", m.reach_length, m.rest_length));
  } else if (what == "stance") {
    const char *usage = "expect stance above RATIO";
    if (w.size() != 4) throw UserError(std::string("usage: ") + usage);
    double limit = limit_after(w, 2, "above", usage);
    const WalkMeasures &m = measured();
    // The limit is a share of the stance at rest: feet 0.05 apart against 0.2 at rest give 0.25,
    // which fails "above 0.5". The test for a rest stance over 0 comes first because it is the
    // divisor.
    if (m.stance.found && m.rest_stance > 0 && !(m.stance.value / m.rest_stance >= limit))
      throw UserError(fmt("the feet stand %.4g apart across the facing at frame %g, %.4g times", m.stance.value,
                          m.stance.frame, m.stance.value / m.rest_stance) +
                      fmt(" their %.4g at rest, below %g", m.rest_stance, limit));
  } else if (what == "crossed") {
    double limit = one_limit("expect crossed below FRAMES");
    const WalkMeasures &m = measured();
    // The limit is a count of frames, so "below 0" demands that no frame is crossed and "below 3"
    // still allows three.
    if (!(static_cast<double>(m.crossed_frames) <= limit))
      throw UserError(fmt("the feet cross over the travel in %g frames, above %g; most at frame %g",
                          static_cast<double>(m.crossed_frames), limit, m.crossed.frame) +
                      fmt(" (%.4g)", m.crossed.value));
  } else if (what == "lifted" || what == "stand-height") {
    bool lifted = what == "lifted";
    const char *usage = lifted ? "expect lifted below FRAMES [GRACE]" : "expect stand-height below METRES [GRACE]";
    if (w.size() < 4 || w.size() > 5) throw UserError(std::string("usage: ") + usage);
    double limit = limit_after(w, 2, "below", usage);
    if (w.size() == 5) {
      double grace = number_word(w[4]);
      // The range is tested before the cast, as converting a double that does not fit an int is
      // undefined. Comparing with floor turns away fractions such as 2.5.
      if (!(grace >= 0 && grace <= 1e6 && grace == std::floor(grace)))
        throw UserError("the grace is a whole number of frames from 0 to 1000000, not " + w[4]);
      settings.stand_grace = static_cast<int>(grace);
    }
    const WalkMeasures &m = measured();
    if (!lifted) {
      if (m.stand_height.found && !(m.stand_height.value <= limit))
        throw UserError(fmt("a foot part stands %.4g above its ground at frame %g while the walk stands, above %g",
                            m.stand_height.value, m.stand_height.frame, limit) +
                        fmt(" (after the first %g frames of a stand)", settings.stand_grace));
    } else if (!(static_cast<double>(m.lifted_frames) <= limit))
      throw UserError(fmt("a foot stays lifted while the walk stands in %g frames after the first %g of a stand, above %g",
                          static_cast<double>(m.lifted_frames), settings.stand_grace, limit) +
                      fmt("; its fade is %.4g at frame %g", m.lifted_fade.value, m.lifted_fade.frame));
  } else if (what == "heading" || what == "heading-backward") {
    std::string usage = "expect " + what + " below DEGREES";
    if (w.size() != 4) throw UserError("usage: " + usage);
    double limit = limit_after(w, 2, "below", usage.c_str());
    const WalkMeasures &m = measured();
    bool back = what == "heading-backward";
    // Both forms limit an angle; back selects the one measured from the reverse of the travel, for
    // a walk that goes backward.
    const Extreme &e = back ? m.heading_back : m.heading;
    if (e.found && !(e.value <= limit))
      throw UserError(fmt(back ? "the Master faces %.4g degrees away from the reverse of its travel at frame %g, above %g"
                               : "the Master faces %.4g degrees away from its travel at frame %g, above %g",
                          e.value, e.frame, limit));
  } else {
    if (w.size() > 3) throw UserError("usage: expect between-feet [METRES]");
    // The distance is optional here and has no "below" before it; 0.25 applies when it is left
    // out.
    double limit = w.size() > 2 ? number_word(w[2]) : 0.25;
    const WalkMeasures &m = measured();
    if (m.off_feet.found && !(m.off_feet.value <= limit))
      throw UserError(fmt("the Master stands %.6g off the line between its feet at frame %g, above %g",
                          m.off_feet.value, m.off_feet.frame, limit));
  }
  return true;
}

}  // namespace kalvern
