/*
 * Paints the host's control blocks into a PNG in two passes: the first measures labels and control
 * extents to size the image, the second draws the blocks from top to bottom. Both passes take
 * widths from width_of and work in panel units, so a control gets the room measured for it, and a
 * cairo scale turns units into pixels. The finished surface is streamed through put_bytes into the
 * caller's OutputFile. Without cairo the public function only reports an error and returns false.
 */
#include "panel_picture.h"

#include "picture.h"

#if defined(KALVERN_HAVE_CAIRO)
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#endif

namespace kalvern {

#if !defined(KALVERN_HAVE_CAIRO)

bool draw_panel_picture(const kvh::Host &, kvh::OutputFile &, std::string *error) {
  if (error) *error = "this build draws no pictures";
  return false;
}

#else

namespace {

constexpr double kScale = 2.0;      /* pixels per panel unit */
constexpr double kRowHeight = 16.0; /* a control's height; rows are 20 apart */
constexpr double kDragWidth = 56.0; /* drags have no width of their own */
// Room above a block's first row. It is added both when a block's height is summed and when its
// controls are placed, so the two stay in step.
constexpr double kTitleHeight = 26.0;
constexpr double kMargin = 12.0;

struct Shown {
  const kvh::Control *control;
  double width;
};

// Measuring and drawing both ask here. Drags ignore the width they carry, a Bool is as wide as its
// square box, and the rest fall back to 56 when their width is zero or negative.
double width_of(const kvh::Control &c) {
  if (c.kind == "DragFloat" || c.kind == "DragInt") return kDragWidth;
  if (c.kind == "Bool") return kRowHeight;
  return c.width > 0 ? c.width : kDragWidth;
}

// The text inside a field, empty for kinds not handled here. An unset or vanished object reads
// "(none)", the same literal draw_control compares with to grey the text, so change both together.
std::string value_of(const kvh::Host &host, const kvh::Control &c) {
  char buf[64];
  if (c.kind == "ObjectPopup") return c.obj_value && host.exists(c.obj_value) ? host.name(c.obj_value) : "(none)";
  if (c.kind == "DragFloat") {
    std::snprintf(buf, sizeof buf, "%.2f", c.float_value);
    return buf;
  }
  if (c.kind == "DragInt") return std::to_string(c.int_value);
  if (c.kind == "Choice")
    return c.int_value >= 0 && static_cast<size_t>(c.int_value) < c.items.size() ? c.items[c.int_value] : "";
  if (c.kind == "String") return c.text_value;
  return "";
}

void set_font(cairo_t *cr, double size, bool bold) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Measures with the font currently set on cr, so set_font has to come first. The advance counts
// trailing spaces, which the inked extent would not.
double text_width(cairo_t *cr, const std::string &s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

/* Text cut with an ellipsis to fit a width. */
std::string fitted(cairo_t *cr, std::string s, double width) {
  if (text_width(cr, s) <= width) return s;
  while (!s.empty() && text_width(cr, s + "...") > width) s.pop_back();
  // If even the dots are too wide, s is empty by now and the dots are returned alone, wider than
  // asked.
  return s + "...";
}

void show(cairo_t *cr, double x, double y, const std::string &s) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

void draw_control(cairo_t *cr, const kvh::Host &host, const kvh::Control &c, double ox, double oy) {
  // mid is the text baseline, 16 / 2 + 3.5 = 11.5 units below the top of the control.
  double x = ox + c.x, y = oy + c.y, w = width_of(c), mid = y + kRowHeight / 2 + 3.5;
  cairo_set_line_width(cr, 0.8);
  set_font(cr, 10, false);
  if (c.kind == "Button") {
    cairo_rectangle(cr, x, y, w, kRowHeight);
    cairo_set_source_rgb(cr, 0.86, 0.88, 0.93);
    // Preserving the path lets the stroke below outline the same rectangle; a plain fill would
    // clear it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.48, 0.56);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.14);
    std::string label = fitted(cr, c.label, w - 4);
    show(cr, x + (w - text_width(cr, label)) / 2, mid, label);
    return;
  }
  if (c.kind == "Bool") {
    cairo_rectangle(cr, x + 2, y + 2, kRowHeight - 4, kRowHeight - 4);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.48, 0.56);
    cairo_stroke(cr);
    if (c.int_value) {
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, x + 4.5, y + 8);
      cairo_line_to(cr, x + 7, y + 11);
      cairo_line_to(cr, x + 12, y + 4.5);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.14);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.14);
    show(cr, x + kRowHeight + 3, mid, c.label);
    return;
  }
  /* A field: the label to its left, the value inside. */
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.14);
  // The label ends 4 units left of the field. The measuring pass in draw_panel_picture uses the
  // same expression and font, so a change here belongs there too.
  show(cr, x - 4 - text_width(cr, c.label), mid, c.label);
  cairo_rectangle(cr, x, y, w, kRowHeight);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.48, 0.56);
  cairo_stroke(cr);
  bool menu = c.kind == "ObjectPopup" || c.kind == "Choice";
  if (menu) { /* the little arrow of a menu */
    cairo_move_to(cr, x + w - 10, y + 6);
    cairo_line_to(cr, x + w - 4, y + 6);
    cairo_line_to(cr, x + w - 7, y + 10);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  std::string value = value_of(host, c);
  cairo_set_source_rgb(cr, value == "(none)" ? 0.55 : 0.1, value == "(none)" ? 0.55 : 0.1, value == "(none)" ? 0.6 : 0.14);
  // A menu gives up 16 units: text starts 3 in and the arrow takes the last 10, which leaves a gap
  // of 3. A 56-unit field then holds 40 units of text.
  show(cr, x + 3, mid, fitted(cr, value, w - (menu ? 16 : 6)));
}

/* cairo's PNG stream hands its bytes to the safe output file. */
cairo_status_t put_bytes(void *closure, const unsigned char *data, unsigned int length) {
  return static_cast<kvh::OutputFile *>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool draw_panel_picture(const kvh::Host &host, kvh::OutputFile &out, std::string *error) {
  const std::vector<kvh::Block> &blocks = host.blocks();
  if (blocks.empty()) {
    if (error) *error = "there is no panel: make an instance first";
    return false;
  }
  register_font_cache_release();
  /* The extent of each block, in panel units; labels stand left of their
     field's position, so the leftmost one sets the left edge. */
  cairo_surface_t *scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  // Text can only be measured through a context, and the real surface cannot be sized until the
  // labels are known, hence the one-pixel scratch surface.
  cairo_t *measure = cairo_create(scratch);
  set_font(measure, 10, false);
  double left = 0;
  for (const kvh::Block &b : blocks)
    for (int32_t h : b.controls)
      if (const kvh::Control *c = host.control(h); c && c->kind != "Button" && c->kind != "Bool")
        left = std::min(left, c->x - 4 - text_width(measure, c->label));
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  // left is zero or negative. A field at x 30 with a label 50 wide gives 30 - 4 - 50 = -24, so ox
  // becomes 36 and the label starts at the margin.
  double ox = kMargin - left;
  std::vector<double> heights;
  double width = 0, height = kMargin;
  for (const kvh::Block &b : blocks) {
    double bottom = 0;
    for (int32_t h : b.controls) {
      const kvh::Control *c = host.control(h);
      if (!c) continue;
      // A Bool's label runs to the right of its box, beyond width_of, so room is estimated at 8
      // units per byte.
      width = std::max(width, c->x + width_of(*c) + (c->kind == "Bool" ? 8.0 * c->label.size() : 0.0));
      bottom = std::max(bottom, c->y + kRowHeight);
    }
    // A lowest control at y 20 gives bottom 36 and a block height of 26 + 36 + 12 = 74.
    heights.push_back(kTitleHeight + bottom + kMargin);
    height += heights.back() + kMargin;
  }
  width += ox + kMargin;

  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * kScale),
                                                        static_cast<int>(height * kScale));
  cairo_t *cr = cairo_create(surface);
  cairo_scale(cr, kScale, kScale);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
  cairo_paint(cr);
  double y = kMargin;
  for (size_t i = 0; i < blocks.size(); ++i) {
    cairo_rectangle(cr, kMargin / 2, y, width - kMargin, heights[i]);
    cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.7, 0.72, 0.78);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set_font(cr, 12, true);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.14);
    show(cr, kMargin, y + 17, blocks[i].title);
    for (int32_t h : blocks[i].controls)
      if (const kvh::Control *c = host.control(h)) draw_control(cr, host, *c, ox, y + kTitleHeight);
    y += heights[i] + kMargin;
  }
  cairo_destroy(cr);
  // cairo hands back an error object rather than null, so a surface that could not be created
  // shows up here, before any encoding.
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, put_bytes, &out);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

#endif

}  // namespace kalvern
