/*
 * Drives one plug-in in a host for the command line: loads it, evaluates frames and gathers the
 * recorded ones in a trace. The CSV, picture and 3D exports draw on that trace, so frames have to
 * be evaluated with recording on before them; the panel picture is drawn from the host instead.
 * Failures leave as UserError, while a picture or 3D file that is skipped gives a note and returns
 * false.
 */
#include "session.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "export3d.h"
#include "files.h"
#include "panel_picture.h"
#include "picture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kalvern {
namespace fs = std::filesystem;

Session::Session(const SessionOptions &options) : options_(options) {}

// With base "scripts", "out/a.csv" becomes "scripts/out/a.csv"; with an empty base it stays
// relative to the working directory.
fs::path Session::resolve(const std::string &path) const {
  fs::path p = kvh::path_from_utf8(path);
  if (p.is_absolute() || options_.base.empty()) return p;
  return options_.base / p;
}

void Session::load_plugin(const std::string &path) {
  if (host_.loaded()) throw UserError("a plug-in is loaded already (" + plugin_ + ")");
  std::error_code ec;
  const fs::path where = kvh::path_from_utf8(path);
  if (!fs::exists(where, ec)) throw UsageError("no plug-in at " + path + ": the file does not exist");
  if (fs::is_directory(where, ec)) throw UsageError("no plug-in at " + path + ": it is a folder");
  /* A bare file name would send the system's loader searching its own folders. */
  fs::path full = fs::absolute(where, ec);
  // If no absolute path could be formed, the path goes to the host as the user wrote it.
  kvh::EntryReport report = host_.load(ec ? path : kvh::utf8_of(full), options_.fresh_copy);
  if (!report.library_loaded) {
    host_.unload();
    throw UserError("cannot load the plug-in " + path + ": " +
                    (report.load_error.empty() ? "not a plug-in library" : report.load_error));
  }
  // A library that loaded can still refuse to start. Its own messages are printed before the
  // error, and the unload lets a later load_plugin pass the check at the top.
  if (report.result != 0 || !host_.access_callback()) {
    std::string why = "its entry answered " + std::to_string(report.result);
    show_messages();
    host_.unload();
    throw UserError("the plug-in " + path + " did not start: " + why);
  }
  // Set only after a full success, so a failed load leaves no path behind.
  plugin_ = path;
  detail("loaded the plug-in " + path);
}

void Session::ensure_plugin() {
  if (host_.loaded()) return;
  if (options_.plugin.empty()) throw UserError("no plug-in: name one with --plugin or a 'plugin' line");
  load_plugin(options_.plugin);
}

// messages_shown_ carries on from the last call, so a message is printed once: with 3 shown and 5
// in the log, only indexes 3 and 4 go out.
void Session::show_messages() {
  const std::vector<kvh::Message> &log = host_.messages();
  for (; messages_shown_ < log.size(); ++messages_shown_) {
    const kvh::Message &m = log[messages_shown_];
    out() << "[" << m.title << "] " << m.text << "\n";
  }
}

void Session::note(const std::string &text) {
  if (!quiet()) out() << "note: " << text << "\n";
}
void Session::tell(const std::string &line) {
  if (!quiet()) out() << line << "\n";
}
void Session::detail(const std::string &line) {
  if (verbose()) out() << line << "\n";
}

void Session::follow(kvh::Obj instance) {
  trace_.instance = instance;
  trace_.set_markers(instance_markers(host_, instance));
}

// The time taken covers the host's evaluation alone, not the sampling. An unrecorded frame moves
// the host on but leaves the trace as it was.
void Session::evaluate(double frame, bool record) {
  auto start = std::chrono::steady_clock::now();
  host_.evaluate(frame);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!record) return;
  if (!trace_.instance && !host_.instances().empty()) follow(host_.instances().front());
  // Markers are read again at the first recorded frame, since an instance chosen earlier through
  // follow() may have changed by then; later frames keep that set.
  if (trace_.frames.empty()) trace_.set_markers(instance_markers(host_, trace_.instance));
  trace_.frames.push_back(sample_frame(host_, trace_, frame, took.count()));
}

void Session::export_csv(const fs::path &path) {
  std::string error;
  if (!write_file_atomic(path, trace_csv(trace_), &error)) throw UserError(error);
}

bool Session::export_picture(const fs::path &path) {
  std::string ext = kvh::utf8_of(path.extension());
  // "Walk.PNG" counts as ".png". The cast matters because tolower is undefined for negative
  // values, which bytes of a UTF-8 name can be.
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png" && ext != ".svg")
    throw UserError("a picture is a .png or an .svg file, not " + kvh::utf8_of(path));
  // Comes after the extension check and before the empty-trace check: with pictures off, a wrong
  // extension still fails, but a missing walk does not.
  if (!options_.pictures || !pictures_available()) {
    note(std::string(pictures_available() ? "pictures are turned off" : "this build draws no pictures") + "; " +
         kvh::utf8_of(path) + " was not made");
    return false;
  }
  if (trace_.frames.empty()) throw UserError("no frames were played: nothing to draw");
  std::string error;
  bool ok = write_with_atomic(
      path, [&](OutputFile &file, std::string *why) { return draw_picture(trace_, file, ext == ".svg", why); },
      &error);
  if (!ok) throw UserError(error);
  return true;
}

// Needs no played frames, unlike export_picture.
bool Session::export_panel(const fs::path &path) {
  std::string ext = kvh::utf8_of(path.extension());
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png") throw UserError("a picture of the panel is a .png file, not " + kvh::utf8_of(path));
  if (!options_.pictures || !pictures_available()) {
    note(std::string(pictures_available() ? "pictures are turned off" : "this build draws no pictures") + "; " +
         kvh::utf8_of(path) + " was not made");
    return false;
  }
  host_.refresh(); /* the controls show the shown instance's values, as on screen */
  std::string error;
  bool ok = write_with_atomic(
      path, [&](OutputFile &file, std::string *why) { return draw_panel_picture(host_, file, why); }, &error);
  if (!ok) throw UserError(error);
  return true;
}

// Turns a writer's three outcomes into the session's own: a note and false, a UserError, or true.
// Notes the writer collected are shown only when the file was written.
template <class Writer>
bool Session::export_3d(const fs::path &path, Writer write) {
  std::vector<std::string> notes;
  std::string why;
  switch (write(host_, trace_, path, &notes, &why)) {
    case Export3d::skipped:
      note(why + "; " + kvh::utf8_of(path) + " was not made");
      return false;
    case Export3d::failed:
      throw UserError(why);
    case Export3d::written:
      break;
  }
  for (const std::string &n : notes) note(kvh::utf8_of(path.filename()) + ": " + n);
  return true;
}

bool Session::export_gltf(const fs::path &path) { return export_3d(path, write_gltf_file); }
bool Session::export_viewer(const fs::path &path) { return export_3d(path, write_viewer_page); }

fs::path own_path(const char *argv0) {
#if defined(_WIN32)
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
  // A path too long for the buffer returns the full buffer size, so only a smaller count is a
  // whole path; 0 means failure. Both fall through to argv0.
  if (n > 0 && n < MAX_PATH * 4) return fs::path(std::wstring(buf, n));
#else
  std::error_code ec;
  // This link exists on Linux; where it cannot be read, argv0 is used.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
#endif
  return kvh::path_from_utf8(argv0 ? argv0 : "");
}

// "/opt/k/kalvern" gives "/opt/k/ambler.so" on Linux, and a bare "kalvern" just "ambler.so".
// Whether the library exists is left to load_plugin.
std::string plugin_next_to(const fs::path &program) {
#if defined(_WIN32) && defined(_WIN64)
  const char *name = "Ambler64.dll";
#elif defined(_WIN32)
  const char *name = "Gaitline.dll";
#else
  const char *name = "ambler.so";
#endif
  return kvh::utf8_of(program.parent_path() / name);
}

}  // namespace kalvern
