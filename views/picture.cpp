/*
 * Draws a played walk as one chart of fixed size, to PNG or SVG, and reads simple facts back from
 * a PNG file. draw_picture makes the surface, and draw lays out a top view above four time plots,
 * which share Axes for mapping data into a box and the same helpers for frames, lines and legends.
 * Frames without a walk sample stay in the arrays but break the curves. Encoded bytes reach the
 * caller's file through put_bytes. Without cairo the functions report failure, and registering the
 * cache release does nothing.
 */
#include "picture.h"

#if defined(KALVERN_HAVE_CAIRO)
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#endif

namespace kalvern {

#if !defined(KALVERN_HAVE_CAIRO)

bool pictures_available() { return false; }

bool draw_picture(const Trace &, kvh::OutputFile &, bool, std::string *error) {
  if (error) *error = "this build draws no pictures";
  return false;
}

bool read_png_facts(const std::filesystem::path &, PngFacts *) { return false; }

void register_font_cache_release() {}

#else

namespace {

struct Colour {
  double r, g, b;
};
const Colour kInk{0.15, 0.15, 0.18}, kGrid{0.86, 0.87, 0.9}, kLeft{0.84, 0.25, 0.2}, kRight{0.16, 0.42, 0.8},
    kMaster{0.2, 0.62, 0.3}, kMarker{0.55, 0.55, 0.6}, kPhase{0.55, 0.35, 0.7};

struct Box {
  double x, y, w, h;
};

/* Maps data ranges onto a box, y upwards. */
struct Axes {
  Box box;
  double x0, x1, y0, y1;
  // x0 may exceed x1, which mirrors the axis: with x0 = 10, x1 = 0 and a box 900 wide at 70, 10
  // lands at 70 and 0 at 970. Equal ends would divide by zero, so callers widen their ranges
  // first.
  double px(double x) const { return box.x + (x - x0) / (x1 - x0) * box.w; }
  double py(double y) const { return box.y + box.h - (y - y0) / (y1 - y0) * box.h; }
};

void colour(cairo_t *cr, const Colour &c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void text(cairo_t *cr, double x, double y, const std::string &s, double size = 12, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

// format must consume exactly one double; output beyond 47 characters is cut off.
std::string fmt(double v, const char *format = "%.2f") {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

/* A range with a little room, never empty. */
void pad(double &lo, double &hi, double minimum_span) {
  // A flat range at 1 with a minimum span of 0.02 becomes 0.99 to 1.01, and the 6% of room then
  // makes it 0.9888 to 1.0112.
  if (!(hi - lo >= minimum_span)) {
    double mid = (lo + hi) / 2;
    lo = mid - minimum_span / 2;
    hi = mid + minimum_span / 2;
  }
  double room = (hi - lo) * 0.06;
  lo -= room;
  hi += room;
}

// Fills the box with white, so it has to run before anything is plotted inside.
void frame_box(cairo_t *cr, const Axes &a, const std::string &title) {
  colour(cr, {1, 1, 1});
  cairo_rectangle(cr, a.box.x, a.box.y, a.box.w, a.box.h);
  cairo_fill_preserve(cr);
  colour(cr, kGrid);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  colour(cr, kInk);
  text(cr, a.box.x, a.box.y - 6, title, 13, true);
}

/* A polyline through the points that exist (a break where one is missing). */
void polyline(cairo_t *cr, const Axes &a, const std::vector<double> &xs, const std::vector<double> &ys,
              const std::vector<bool> &present, const Colour &c, double width) {
  // xs, ys and present run in parallel, and values at absent points are never read. A lone point
  // between two gaps only moves the pen and leaves no mark.
  colour(cr, c);
  cairo_set_line_width(cr, width);
  bool open = false;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (!present[i]) {
      open = false;
      continue;
    }
    if (open) cairo_line_to(cr, a.px(xs[i]), a.py(ys[i]));
    else cairo_move_to(cr, a.px(xs[i]), a.py(ys[i]));
    open = true;
  }
  cairo_stroke(cr);
}

void dot(cairo_t *cr, double x, double y, double r, const Colour &c, bool filled, double alpha = 1.0) {
  colour(cr, c, alpha);
  // Drawing text leaves a current point behind, and cairo_arc would join it to the circle with a
  // line; a new sub-path prevents that.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  if (filled) cairo_fill(cr);
  else {
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
}

void legend(cairo_t *cr, double x, double y, const std::vector<std::pair<std::string, Colour>> &items) {
  for (const auto &[label, c] : items) {
    colour(cr, c);
    cairo_rectangle(cr, x, y - 9, 14, 4);
    cairo_fill(cr);
    colour(cr, kInk);
    text(cr, x + 19, y - 4, label, 11);
    // The advance is estimated from the label's bytes, not measured: "left" moves on by 30 + 28 =
    // 58.
    x += 30 + 7.0 * static_cast<double>(label.size());
  }
}

/* Top view: the walk's long axis across, the other ground axis up. */
void draw_top_view(cairo_t *cr, const Trace &t, Box box) {
  std::vector<kvh::Vec3> pts = t.markers;
  for (const FrameRecord &f : t.frames)
    if (f.walk) {
      pts.push_back(f.walk->master);
      pts.push_back(f.walk->foot[0]);
      pts.push_back(f.walk->foot[1]);
    }
  // The bounds start crossed, so the first point replaces both ends.
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const kvh::Vec3 &p : pts)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], p[c]);
      hi[c] = std::max(hi[c], p[c]);
    }
  if (pts.empty()) lo[0] = lo[2] = -1, hi[0] = hi[2] = 1;
  // Height, component 1, is not drawn here. The longer ground axis goes across, and a tie goes to
  // Z.
  bool along_z = hi[2] - lo[2] >= hi[0] - lo[0];
  int across = along_z ? 2 : 0, up = along_z ? 0 : 2;
  double a0 = lo[across], a1 = hi[across], u0 = lo[up], u1 = hi[up];
  pad(a0, a1, 1.0);
  pad(u0, u1, 0.2);
  u0 -= 0.15 * (u1 - u0); /* room at the bottom for the legend, below the markers' numbers */
  /* Walking toward -Z (or -X) reads left to right. */
  bool flip = false;
  // The direction is judged from the Master in the first and last frames; if either lacks a walk
  // sample the axis is not mirrored.
  if (!t.frames.empty() && t.frames.front().walk && t.frames.back().walk)
    flip = t.frames.back().walk->master[across] < t.frames.front().walk->master[across];
  Axes a{box, flip ? a1 : a0, flip ? a0 : a1, u0, u1};
  // The two directions are scaled separately, and the title states the ratio: 100 pixels per unit
  // across and 400 up reads as 4.0x. a0 and a1 keep their order even when the axis is flipped, so
  // the ratio stays positive.
  double scale_across = box.w / (a1 - a0), scale_up = box.h / (u1 - u0);
  std::string title = "Top view (" + std::string(along_z ? "Z" : "X") + " across, " + (along_z ? "X" : "Z") +
                      " up; sideways drawn " + fmt(scale_up / scale_across, "%.1f") + "x larger)";
  frame_box(cr, a, title);

  // Even markers take the left foot's colour with their number above, odd ones the right foot's
  // with it below, which keeps neighbouring numbers apart.
  for (size_t i = 0; i < t.markers.size(); ++i) {
    const kvh::Vec3 &m = t.markers[i];
    dot(cr, a.px(m[across]), a.py(m[up]), 7, i % 2 == 0 ? kLeft : kRight, false, 0.8);
    colour(cr, kMarker);
    text(cr, a.px(m[across]) - 4, a.py(m[up]) + (i % 2 == 0 ? -11 : 19), std::to_string(i), 9);
  }
  std::vector<double> xs, ys[3];
  std::vector<bool> present;
  for (const FrameRecord &f : t.frames) {
    // Each frame adds an entry to every array, zeros when it has no walk, so that indices stay
    // aligned; present keeps those zeros from being drawn.
    present.push_back(f.walk.has_value());
    kvh::Vec3 zero{0, 0, 0};
    const kvh::Vec3 &m = f.walk ? f.walk->master : zero;
    xs.push_back(m[across]);
    ys[0].push_back(m[up]);
    ys[1].push_back(f.walk ? f.walk->foot[0][up] : 0);
    ys[2].push_back(f.walk ? f.walk->foot[1][up] : 0);
  }
  std::vector<double> fx[2];
  for (const FrameRecord &f : t.frames)
    for (int i = 0; i < 2; ++i) fx[i].push_back(f.walk ? f.walk->foot[i][across] : 0);
  polyline(cr, a, fx[0], ys[1], present, kLeft, 1.2);
  polyline(cr, a, fx[1], ys[2], present, kRight, 1.2);
  // Drawn after the feet's tracks so that the Master's path lies on top of them.
  polyline(cr, a, xs, ys[0], present, kMaster, 2.2);
  for (const FrameRecord &f : t.frames)
    if (f.walk)
      for (int i = 0; i < 2; ++i)
        if (f.walk->planted[i]) dot(cr, a.px(f.walk->foot[i][across]), a.py(f.walk->foot[i][up]), 3.2, i ? kRight : kLeft, true);
  legend(cr, box.x + 8, box.y + box.h - 8,
         {{"Master's path", kMaster}, {"left foot (dots: planted)", kLeft}, {"right foot", kRight}, {"markers: circles", kMarker}});
}

/* A time plot of one or more series over the played frames. */
void draw_series(cairo_t *cr, const Trace &t, Box box, const std::string &title,
                 const std::vector<std::pair<std::string, Colour>> &names,
                 const std::function<std::optional<double>(const WalkSample &, size_t)> &value, double fixed_lo = NAN,
                 double fixed_hi = NAN) {
  // value is called for each series of a frame that has a walk sample, with the series' index in
  // names; an empty result leaves a gap in that curve.
  std::vector<double> frames;
  std::vector<std::vector<double>> ys(names.size());
  std::vector<std::vector<bool>> present(names.size());
  double lo = 1e300, hi = -1e300;
  for (const FrameRecord &f : t.frames) {
    frames.push_back(f.frame);
    for (size_t s = 0; s < names.size(); ++s) {
      std::optional<double> v = f.walk ? value(*f.walk, s) : std::nullopt;
      present[s].push_back(v.has_value());
      ys[s].push_back(v.value_or(0));
      if (v) {
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
    }
  }
  // Still crossed means no value was seen, so an empty plot gets the range 0 to 1.
  if (lo > hi) lo = 0, hi = 1;
  // Only fixed_lo is tested, so a caller fixing the range must give both ends. A fixed range gets
  // no padding.
  if (!std::isnan(fixed_lo)) lo = fixed_lo, hi = fixed_hi;
  else pad(lo, hi, 0.02);
  double f0 = frames.empty() ? 0 : frames.front(), f1 = frames.empty() ? 1 : frames.back();
  // A single played frame would leave a range of zero width for Axes to divide by.
  if (f1 <= f0) f1 = f0 + 1;
  Axes a{box, f0, f1, lo, hi};
  frame_box(cr, a, title);
  colour(cr, kGrid);
  cairo_set_line_width(cr, 1);
  // A power of ten, at least one frame, made five times coarser when it gives more than 12
  // intervals. 120 frames keep a step of 10 (exactly 12 intervals); 200 would give 20 and so move
  // to 50.
  double step = std::max(1.0, std::pow(10.0, std::floor(std::log10((f1 - f0) / 4))));
  if ((f1 - f0) / step > 12) step *= 5;
  for (double f = std::ceil(f0 / step) * step; f <= f1; f += step) {
    colour(cr, kGrid);
    cairo_move_to(cr, a.px(f), box.y);
    cairo_line_to(cr, a.px(f), box.y + box.h);
    cairo_stroke(cr);
    colour(cr, kInk);
    text(cr, a.px(f) - 8, box.y + box.h + 13, fmt(f, "%.0f"), 10);
  }
  colour(cr, kInk);
  // These are the ends of the plotted range, padding included, not the smallest and largest data
  // values.
  text(cr, box.x - 52, box.y + 10, fmt(hi, "%.3f"), 10);
  text(cr, box.x - 52, box.y + box.h, fmt(lo, "%.3f"), 10);
  for (size_t s = 0; s < names.size(); ++s) polyline(cr, a, frames, ys[s], present[s], names[s].second, 1.6);
  legend(cr, box.x + box.w - 200, box.y - 2, names);
}

bool draw(cairo_t *cr, const Trace &t) {
  colour(cr, {0.97, 0.97, 0.98});
  cairo_paint(cr);
  colour(cr, kInk);
  std::string heading = "Ambler walk: " + std::to_string(t.frames.size()) + " frames, " +
                        std::to_string(t.markers.size()) + " markers";
  text(cr, 20, 28, heading, 17, true);
  // The left margin holds the value labels, written 52 units left of each box; the boxes end at
  // 970 of 1000.
  const double left = 70, width = kPictureWidth - 100;
  draw_top_view(cr, t, {left, 70, width, 380});
  // The plots start at 500, 650, 800 and 950. The last ends at 1055, leaving room for its frame
  // numbers within the height of 1100; a further plot needs a taller picture.
  double y = 500, h = 105, gap = 45;
  draw_series(cr, t, {left, y, width, h}, "Centre of gravity height", {{"COG", kMaster}},
              [](const WalkSample &w, size_t) { return std::optional<double>(w.cog[1]); });
  y += h + gap;
  draw_series(cr, t, {left, y, width, h}, "Feet heights", {{"left", kLeft}, {"right", kRight}},
              [](const WalkSample &w, size_t s) { return std::optional<double>(w.foot[s][1]); });
  y += h + gap;
  // A foot without a fade value is plotted as 0 rather than as a gap. The range reaches slightly
  // past 0 and 1 so that lines at those values stay clear of the frame.
  draw_series(cr, t, {left, y, width, h}, "Fade weights (0: planted by the walk, 1: the foot's own motion)",
              {{"left", kLeft}, {"right", kRight}},
              [](const WalkSample &w, size_t s) { return std::optional<double>(w.fade[s].value_or(0.0)); }, -0.05, 1.05);
  y += h + gap;
  draw_series(cr, t, {left, y, width, h}, "Cycle value (passed to CycleParam)", {{"cycle", kPhase}},
              [](const WalkSample &w, size_t) { return w.cycle; });
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool pictures_available() { return true; }

/* cairo and fontconfig keep font caches for the process; let them go at
   exit so a leak check sees only real leaks. */
void release_font_caches() {
  // cairo's caches hold fontconfig objects, so cairo has to let go before FcFini. Its reset also
  // requires that no cairo object is still alive at exit.
  cairo_debug_reset_static_data();
  FcFini();
}

void register_font_cache_release() {
  static bool release_registered = false;
  // atexit returns 0 on success. A failed registration leaves the flag false, so the next drawing
  // tries again, while a successful one is not repeated.
  if (!release_registered) release_registered = std::atexit(release_font_caches) == 0;
}

/* cairo's stream writers hand their bytes to the safe output file. */
static cairo_status_t put_bytes(void *closure, const unsigned char *data, unsigned int length) {
  // closure is the OutputFile given when the stream was set up. A failed write becomes a cairo
  // status, which is how it gets back to draw_picture.
  return static_cast<kvh::OutputFile *>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The two formats write at different times: an SVG surface is bound to out from the start, while a
// PNG is drawn in memory and encoded only once the drawing succeeded.
bool draw_picture(const Trace &trace, kvh::OutputFile &out, bool svg, std::string *error) {
  cairo_surface_t *surface = svg ? cairo_svg_surface_create_for_stream(put_bytes, &out, kPictureWidth, kPictureHeight)
                                 : cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
  register_font_cache_release();
  cairo_t *cr = cairo_create(surface);
  bool ok = draw(cr, trace);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (!svg && ok && status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, put_bytes, &out);
  // Finishing makes an SVG surface write what it still holds, so write errors can first appear
  // here. The status is read again afterwards, but only if no earlier error would be overwritten.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!ok || status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

// A read position in a string it does not own; the string must outlive the decoding.
struct PngBytes {
  const std::string *data;
  size_t at = 0;
};

static cairo_status_t take_bytes(void *closure, unsigned char *data, unsigned int length) {
  PngBytes *b = static_cast<PngBytes *>(closure);
  // at never passes the size, so the subtraction cannot wrap. A request for more than is left
  // fails whole, without a partial copy.
  if (b->data->size() - b->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, b->data->data() + b->at, length);
  b->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// facts is written only after a successful decode and keeps its old contents on failure.
bool read_png_facts(const std::filesystem::path &path, PngFacts *facts) {
  std::string bytes, error;
  if (!kvh::read_regular_file(path, &bytes, &error)) return false;
  PngBytes source{&bytes};
  cairo_surface_t *s = cairo_image_surface_create_from_png_stream(take_bytes, &source);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    facts->width = cairo_image_surface_get_width(s);
    facts->height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    std::set<uint32_t> seen;
    // The limit is checked once per row, so the count can pass it: 99,990 colours before a row
    // 1,000 wide may end as high as 100,990. Later rows are then skipped, and colours is a lower
    // bound.
    for (int y = 0; y < facts->height && seen.size() < 100000; ++y)
      for (int x = 0; x < facts->width; ++x) {
        // Rows are stride bytes apart, which may be more than width * 4. The fourth byte of a
        // pixel is left out of the key, so pixels differing only there count as one colour.
        const unsigned char *p = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        seen.insert(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16);
      }
    facts->colours = seen.size();
  }
  cairo_surface_destroy(s);
  return ok;
}

#endif

}  // namespace kalvern
