/*
 * Loads a scene file into the session's host and describes what the host then holds as indented
 * text: frame range, object tree and, if a plug-in is there, the instances with their data blocks.
 * The plug-in is loaded before the text is read, and the report is built from the host, not from
 * the file.
 */
#include "scene_report.h"

#include <cstdio>

#include "files.h"
#include "scene_file.h"
#include "tree_text.h"

namespace kalvern {
namespace {

// The position is made of the static values of channels 0 to 2, so a keyed object may stand
// elsewhere in a given frame.
std::string object_line(kvh::Host &host, kvh::Obj o) {
  char buf[160];
  std::snprintf(buf, sizeof buf, " [%s] at %.4g %.4g %.4g, %d key(s)", host.type(o).c_str(), host.static_value(o, 0),
                host.static_value(o, 1), host.static_value(o, 2), host.key_count(o));
  std::string line = buf;
  if (host.draw_mode(o) == "NONE") line += ", hidden";
  return line;
}

std::string value_text(kvh::Host &host, const kvh::ArgEntry &e) {
  char buf[64];
  switch (e.kind) {
    case kvh::ArgEntry::Int:
      return std::to_string(e.int_value);
    case kvh::ArgEntry::Double:
      // 17 significant digits bring a double back exactly when read again; 9 do the same for a
      // float.
      std::snprintf(buf, sizeof buf, "%.17g", e.double_value);
      return buf;
    case kvh::ArgEntry::Float:
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(e.float_value));
      return buf;
    case kvh::ArgEntry::String:
      return "\"" + e.text + "\"";
    case kvh::ArgEntry::Object:
      return e.object ? host.name(e.object) : std::string("(none)");
  }
  return "";
}

}  // namespace

std::string inspect_scene(Session &session, const std::string &path) {
  kvh::Host &host = session.host();
  std::string text, error;
  // An unreadable file throws UsageError, while one that reads but does not load throws UserError.
  if (!read_file(kvh::path_from_utf8(path), &text, &error)) throw UsageError(error);
  bool with_plugin = true;
  try {
    // A missing plug-in does not stop the report: it becomes a note, and the instances section is
    // left out.
    session.ensure_plugin();
  } catch (const UserError &e) {
    with_plugin = false;
    session.note(std::string(e.what()) + "; instances are not shown");
  }
  if (!kvh::read_scene_text(host, text, &error)) throw UserError("cannot load " + path + ": " + error);
  session.show_messages();

  std::string out = "scene " + path + "\n";
  char buf[160];
  auto range = host.range();
  std::snprintf(buf, sizeof buf, "frames %g to %g at %g per second\n", range.first, range.second, host.fps());
  out += buf;
  out += "objects (" + std::to_string(host.objects().size()) + "):\n";
  walk_tree(host, [&](kvh::Obj o, int level) { out += tree_indent(level, 2) + host.name(o) + object_line(host, o) + "\n"; });

  if (with_plugin) {
    std::vector<kvh::SavedInstance> saved = host.save_all();
    out += "instances (" + std::to_string(saved.size()) + "):\n";
    for (const kvh::SavedInstance &si : saved) {
      out += "  " + host.name(si.instance) + "\n";
      for (const kvh::DataBlock &b : si.blocks) {
        out += "    block \"" + b.name + "\" (" + std::to_string(b.entries.size()) + " entries):\n";
        for (const kvh::ArgEntry &e : b.entries) out += "      " + e.key + " = " + value_text(host, e) + "\n";
      }
    }
  }
  return out;
}

}  // namespace kalvern
