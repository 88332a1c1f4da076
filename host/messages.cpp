/* The message log and the commands run through fxExpressionCompute. */
#include <algorithm>
#include <cmath>

#include "host_state.h"

namespace kvh {

void log_message(Host::State &s, const std::string &title, uint32_t flags, const std::string &text) {
  s.messages.push_back({title, flags, text});
}

const std::vector<Message> &Host::messages() const { return s_->messages; }
void Host::clear_messages() { s_->messages.clear(); }

/* Hangs c below parent (0: a root), last among its children, with its static
   values, every key and its pose changed so that it stays where it stands in
   the world.  An object of custom channels has no transform: it just moves. */
void scene_reparent_keeping_world(Host::State &s, Object &c, Obj parent) {
  if (c.custom) {
    scene_unlink(s, c);
    scene_link(s, c, parent);
    return;
  }
  /* World transforms of every key and of the static pose, before the move. */
  std::vector<Mat4> key_world;
  std::vector<Key> &keys = keys_of(s, c);
  for (const Key &k : keys)
    key_world.push_back(mat_mul(parent_world(s, c, Source::Keyed, k.frame), object_local(c, k.values)));
  Mat4 static_world = mat_mul(parent_world(s, c, Source::Static, 0), object_local(c, c.statics));
  Mat4 pose_world = world_from(s, c.handle, Source::Evaluated, 0);
  motion_changing(s, c);
  scene_unlink(s, c);
  scene_link(s, c, parent);
  for (size_t i = 0; i < keys.size(); ++i) {
    Key &k = keys[i];
    write_local(k.values, mat_mul(mat_inverse(parent_world(s, c, Source::Keyed, k.frame)), key_world[i]));
  }
  write_local(c.statics, mat_mul(mat_inverse(parent_world(s, c, Source::Static, 0)), static_world));
  write_local(pose_of(s, c), mat_mul(mat_inverse(parent_world(s, c, Source::Evaluated, 0)), pose_world));
  world_changed(s, c);
}

bool Host::set_parent(Obj child, Obj parent, bool keep_world) {
  State &s = *s_;
  Object *c = s.get(child);
  if (!c || (parent && !s.get(parent)) || (parent && scene_is_ancestor(s, child, parent))) return false;
  if (keep_world) {
    scene_reparent_keeping_world(s, *c, parent);
  } else {
    scene_unlink(s, *c);
    scene_link(s, *c, parent);
  }
  return true;
}

int32_t Host::command(const std::string &text) {
  State &s = *s_;
  if (text == "motlib.CurrentToSetup(0)") {
    Object *o = s.get(s.current);
    if (!o) {
      log_message(s, "Error", 0x400, "CurrentToSetup: no current object");
      return 1;
    }
    std::vector<double> now = motion_at(*o, s.frame);
    motion_changing(s, *o);
    for (int32_t c = 0; c < o->count(); ++c) set_static_channel(s, *o, c, now[c]);
    return 0;
  }
  if (text == "parentItems(PARENT_ALIGN|PARENT_POS)") {
    if (!s.get(s.current)) {
      log_message(s, "Error", 0x400, "parentItems: no current object");
      return 1;
    }
    /* An item already below the current object keeps its place among its siblings. */
    std::vector<Obj> items = s.selection;
    for (Obj h : items)
      if (h != s.current && s.get(h) && parent(h) != s.current) set_parent(h, s.current, true);
    return 0;
  }
  log_message(s, "Error", 0x400, "Unknown command: " + text);
  return 1;
}

namespace fx {

int32_t KV_CALL fxMessageSend(int32_t, const char *title, uint32_t flags, const char *text, int32_t) {
  log_message(*active_state(), title ? title : "", flags, text ? text : "");
  return 1;
}

int32_t KV_CALL fxExpressionCompute(const char *command, int32_t) {
  return Host::active()->command(command ? command : "");
}

}  // namespace fx
}  // namespace kvh
