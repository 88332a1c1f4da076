/* Control blocks, controls, their values and events. */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host_state.h"

namespace kvh {

// Builds a panel of blocks and controls in the active host's state, holds the control values and
// sends events to the control callbacks. A block has to be made first, since a new control joins
// the newest block; the block lists handles, while the controls themselves sit in a map by handle.
// The fx functions create controls and read or set values without sending change events. The Host
// methods play the user's part: they store a value, then run the callback through call_control,
// which gets a copy of the control because a callback may alter the map.
static int32_t add_control(const char *kind, const char *label, kv_control_fn cb, int64_t arg) {
  Host::State &s = *active_state();
  if (s.blocks.empty()) return 0; /* a control belongs to a block */
  Control c;
  c.handle = s.next_control++;
  c.block = s.blocks.back().handle;
  c.kind = kind;
  c.label = label ? label : "";
  c.callback = cb;
  c.arg = arg;
  s.blocks.back().controls.push_back(c.handle);
  s.controls[c.handle] = c;
  return c.handle;
}

// Null stands for an unknown handle, and the fx functions test for it before they touch a control.
static Control *control_of(int32_t handle) {
  Host::State &s = *active_state();
  auto it = s.controls.find(handle);
  return it == s.controls.end() ? nullptr : &it->second;
}

// Only blocks named in block_settings are refreshed, in the order they first appear there. A block
// set for two modes is still refreshed once.
void panel_refresh(Host::State &s) {
  std::vector<int32_t> shown_blocks;
  for (const auto &[mode, block] : s.block_settings)
    if (std::find(shown_blocks.begin(), shown_blocks.end(), block) == shown_blocks.end())
      shown_blocks.push_back(block);
  for (int32_t b : shown_blocks) {
    // Searched afresh for each handle, since callbacks run in between and may add blocks. A handle
    // without a block is skipped.
    auto it = std::find_if(s.blocks.begin(), s.blocks.end(), [&](const Block &x) { return x.handle == b; });
    if (it == s.blocks.end()) continue;
    // A callback may add to this block's list, which would upset a loop over the original.
    // Controls added meanwhile wait for the next refresh.
    std::vector<int32_t> controls = it->controls;
    for (int32_t h : controls) {
      auto c = s.controls.find(h);
      if (c != s.controls.end()) {
        Control copy = c->second; /* the callback may add controls */
        call_control(s, copy, s.shown, KV_EVENT_REFRESH);
      }
    }
  }
}

// Fits a value to what a drag control can hold; other kinds pass through unchanged. DragInt snaps
// to the nearest step counted from low: with low 0, high 10 and step 4, 9 gives floor(2.75) * 4 =
// 8. A DragFloat value is only clamped, its step is not applied.
double drag_entry(const Control &c, double value) {
  const bool whole = c.kind == "DragInt";
  if (!whole && c.kind != "DragFloat") return value;
  // Low equal to or above high means no range: nothing is clamped to the limits, and steps count
  // from 0.
  const bool ranged = c.low < c.high;
  if (whole && c.step > 0) {
    const double from = ranged ? c.low : 0;
    value = from + std::floor((value - from) / c.step + 0.5) * c.step;
    // Rounding up can pass high, so the last whole step within the range is taken. With low 0,
    // high 10 and step 4, 10 rounds to 12 and comes back as 8, not 10.
    if (ranged && value > c.high) value = from + std::floor((c.high - from) / c.step) * c.step;
  }
  if (ranged) value = std::clamp(value, c.low, c.high);
  // Keeps the result within int32_t even without a range, so that it can be converted to that
  // type.
  if (whole) value = std::clamp(value, double{INT32_MIN}, double{INT32_MAX});
  return value;
}

/* ---- public API ---- */

int32_t Host::build_panel(Obj instance) { return call_access(*s_, nullptr, instance, KV_MSG_PANEL, KV_SUB_PANEL_BUILD); }
void Host::show(Obj instance) {
  // Stored before the refresh, because panel_refresh hands s.shown to the callbacks.
  s_->shown = instance;
  panel_refresh(*s_);
}
Obj Host::shown() const { return s_->shown; }
void Host::refresh() { panel_refresh(*s_); }
const std::vector<Block> &Host::blocks() const { return s_->blocks; }
const std::vector<std::pair<std::string, int32_t>> &Host::block_settings() const { return s_->block_settings; }

// The first match wins, in order of creation, when titles or labels repeat. A block with the right
// title but no such label does not end the search. 0 means nothing was found.
int32_t Host::find_control(const std::string &block_title, const std::string &label) const {
  for (const Block &b : s_->blocks) {
    if (b.title != block_title) continue;
    for (int32_t h : b.controls)
      if (s_->controls.at(h).label == label) return h;
  }
  return 0;
}

const Control *Host::control(int32_t handle) const {
  auto it = s_->controls.find(handle);
  return it == s_->controls.end() ? nullptr : &it->second;
}

// An instance of 0 stands for the one being shown. The result is whatever call_control returns, or
// -1 when there is no control.
static int32_t change(Host::State &s, Control *c, Obj instance) {
  if (!c) return -1;
  Control copy = *c;
  return call_control(s, copy, instance ? instance : s.shown, KV_EVENT_CHANGE);
}

/* Stores a value into a control as a user's edit would, then sends its change event. */
template <typename Store>
static int32_t edit(Host::State &s, int32_t handle, Obj instance, Store store) {
  auto it = s.controls.find(handle);
  if (it == s.controls.end()) return -1;
  // The value is in the map before change copies the control, so the copy and a callback that asks
  // by handle both see the new value.
  store(it->second);
  return change(s, &it->second, instance);
}

int32_t Host::set_control_int(int32_t handle, int32_t value, Obj instance) {
  return edit(*s_, handle, instance, [&](Control &c) { c.int_value = value; });
}
int32_t Host::set_control_float(int32_t handle, double value, Obj instance) {
  // Narrowed to float first, the precision fxConGetFloat hands out, so 0.1 is kept as the nearest
  // float.
  return edit(*s_, handle, instance, [&](Control &c) { c.float_value = static_cast<float>(value); });
}
int32_t Host::set_control_text(int32_t handle, const std::string &value, Obj instance) {
  return edit(*s_, handle, instance, [&](Control &c) { c.text_value = value; });
}
int32_t Host::set_control_obj(int32_t handle, Obj value, Obj instance) {
  return edit(*s_, handle, instance, [&](Control &c) { c.obj_value = value; });
}
// Sends the change event without storing anything, as a button has no value to edit.
int32_t Host::press(int32_t handle, Obj instance) {
  auto it = s_->controls.find(handle);
  return it == s_->controls.end() ? -1 : change(*s_, &it->second, instance);
}
// A title or label that is not found arrives at the other press as handle 0.
int32_t Host::press(const std::string &block_title, const std::string &label, Obj instance) {
  return press(find_control(block_title, label), instance);
}

/* ---- host functions ---- */
namespace fx {

int32_t KV_CALL fxInterfaceUpdate(int32_t what, int32_t) {
  // The callbacks run before this returns. Other values of what are accepted and do nothing.
  if (what == 4) panel_refresh(*active_state());
  return 1;
}

int32_t KV_CALL fxInterfaceBlockSet(const char *mode, const char *, int32_t, int32_t block, int32_t) {
  // The handle is not checked here; panel_refresh passes over one that has no block. Repeated
  // settings are all kept in order.
  active_state()->block_settings.emplace_back(mode ? mode : "", block);
  return 1;
}

int32_t KV_CALL fxCC_Block(const char *title, int32_t, int32_t, int32_t) {
  Host::State &s = *active_state();
  Block b;
  // Blocks and controls draw from one counter, so a block and a control never share a handle.
  b.handle = s.next_control++;
  b.title = title ? title : "";
  // Being last in the list makes this the block that the following controls join.
  s.blocks.push_back(b);
  return b.handle;
}

int32_t KV_CALL fxCC_Button(const char *label, kv_control_fn callback, int64_t flag, int32_t width) {
  int32_t h = add_control("Button", label, callback, flag);
  // Without a block add_control returns 0, and the check keeps the width from being written
  // through a null pointer.
  if (Control *c = control_of(h)) c->width = width;
  return h;
}

int32_t KV_CALL fxCC_Bool(const char *label, kv_control_fn callback, int64_t arg) {
  return add_control("Bool", label, callback, arg);
}

int32_t KV_CALL fxCC_Choice(const char *label, kv_control_fn callback, int64_t arg, int32_t width, int32_t rows,
                            const char *const *items, int32_t) {
  int32_t h = add_control("Choice", label, callback, arg);
  if (Control *c = control_of(h)) {
    c->width = width;
    c->rows = rows;
    // Stops at the first null entry, so a list shorter than rows has to end with one. With rows 5
    // and a null third entry, two items are kept and rows stays 5.
    for (int32_t i = 0; items && i < rows && i < 1000 && items[i]; ++i) c->items.emplace_back(items[i]);
  }
  return h;
}

int32_t KV_CALL fxCC_String(const char *label, kv_control_fn callback, int64_t arg, int32_t width, int32_t) {
  int32_t h = add_control("String", label, callback, arg);
  if (Control *c = control_of(h)) c->width = width;
  return h;
}

/* A drag control and its range; the two kinds differ only in the value's type. */
static int32_t add_drag(const char *kind, const char *label, kv_control_fn callback, int64_t arg, double low,
                        double high, double step) {
  int32_t h = add_control(kind, label, callback, arg);
  if (Control *c = control_of(h)) {
    // The limits are only stored here and not checked against each other; drag_entry reads low >=
    // high as no range.
    c->low = low;
    c->high = high;
    c->step = step;
  }
  return h;
}

int32_t KV_CALL fxCC_DragFloat(const char *label, kv_control_fn callback, int64_t arg, double low, double high,
                               double step, int32_t) {
  return add_drag("DragFloat", label, callback, arg, low, high, step);
}

int32_t KV_CALL fxCC_DragInt(const char *label, kv_control_fn callback, int64_t arg, int32_t low, int32_t high,
                             int32_t step, int32_t) {
  // The integer limits become doubles, which hold every int32_t exactly.
  return add_drag("DragInt", label, callback, arg, low, high, step);
}

int32_t KV_CALL fxCC_ObjectPopup(const char *label, kv_control_fn callback, int64_t arg, int32_t width, int32_t,
                                 int32_t, int32_t, int32_t) {
  int32_t h = add_control("ObjectPopup", label, callback, arg);
  if (Control *c = control_of(h)) c->width = width;
  return h;
}

int32_t KV_CALL fxConSetPos(int32_t control, int32_t x, int32_t y) {
  Control *c = control_of(control);
  if (!c) return 0;
  c->x = x;
  c->y = y;
  return 1;
}

// The kind is not checked: each control has a field for every value type, and this reads the
// integer one. On failure the caller's variable is left untouched.
int32_t KV_CALL fxConGetInt(int32_t control, int32_t *value) {
  Control *c = control_of(control);
  if (!c || !value) return 0;
  *value = c->int_value;
  return 1;
}

int32_t KV_CALL fxConGetFloat(int32_t control, float *value) {
  Control *c = control_of(control);
  if (!c || !value) return 0;
  *value = static_cast<float>(c->float_value);
  return 1;
}

int32_t KV_CALL fxConGetString(int32_t control, char *buffer, int32_t size) {
  Control *c = control_of(control);
  if (!c || !buffer || size <= 0) return 0;
  // Cuts the text to fit and always ends it with a zero byte: "hello" with size 4 gives "hel", and
  // the answer is still 1.
  std::snprintf(buffer, static_cast<size_t>(size), "%s", c->text_value.c_str());
  return 1;
}

int32_t KV_CALL fxConGetObj(int32_t control, kv_obj *value) {
  Control *c = control_of(control);
  if (!c || !value) return 0;
  *value = c->obj_value;
  return 1;
}

// Like the other setters below, this sends no event, so a callback can set values without causing
// a change event.
int32_t KV_CALL fxConSetInt(int32_t control, int32_t value) {
  Control *c = control_of(control);
  if (!c) return 0;
  c->int_value = value;
  return 1;
}

int32_t KV_CALL fxConSetFloat(int32_t control, float value) {
  Control *c = control_of(control);
  if (!c) return 0;
  c->float_value = value;
  return 1;
}

int32_t KV_CALL fxConSetString(int32_t control, const char *text) {
  Control *c = control_of(control);
  if (!c) return 0;
  // Null clears the text, since a std::string must not be assigned from a null pointer.
  c->text_value = text ? text : "";
  return 1;
}

int32_t KV_CALL fxConSetObj(int32_t control, kv_obj value) {
  Control *c = control_of(control);
  if (!c) return 0;
  c->obj_value = value;
  return 1;
}

/* The effect's appearance: remembered nowhere, the calls are logged. */
int32_t KV_CALL fxInitEffectManipulator(const char *, int32_t) { return 1; }
int32_t KV_CALL fxInitEffectColor(uint8_t, uint8_t, uint8_t) { return 1; }
int32_t KV_CALL fxInitEffectTool(const char *, int32_t) { return 1; }

}  // namespace fx
}  // namespace kvh
