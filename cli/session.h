// A session of the substitute host driven by the command line: the host, the
// plug-in it loaded, where relative paths lead, and what was played.
#ifndef KALVERN_SESSION_H
#define KALVERN_SESSION_H

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "kvhost.h"
#include "trace.h"

namespace kalvern {

/* A mistake of the user's: what went wrong, and where when it was a script line. */
struct UserError : std::runtime_error {
  explicit UserError(const std::string &what) : std::runtime_error(what) {}
};
/* A mistake in the command line itself: something it names is not there, or not usable.  Raised while
   a script runs, it counts as that line's failure. */
struct UsageError : UserError {
  explicit UsageError(const std::string &what) : UserError(what) {}
};

/* How much a session says besides what a script asks it to print. */
enum class Verbosity {
  quiet,   /* no progress bar, notes or "wrote" lines */
  normal,  /* those too */
  verbose, /* and each script line as it runs, with its place */
};

struct SessionOptions {
  std::filesystem::path base;   /* relative paths of a script lead here */
  std::string plugin;           /* loaded when a script needs one and named none */
  std::ostream *out = nullptr;  /* messages, prints, the summary */
  bool progress = false;        /* a progress bar while frames play (never when quiet) */
  Verbosity verbosity = Verbosity::normal;
  bool pictures = true;         /* false: pictures are skipped with a note */
  bool fresh_copy = false;      /* load a private copy of the plug-in (module state from zero) */
};

class Session {
 public:
  explicit Session(const SessionOptions &options);

  kvh::Host &host() { return host_; }
  std::ostream &out() { return *options_.out; }
  const SessionOptions &options() const { return options_; }
  Trace &trace() { return trace_; }

  /* Loads a plug-in (UserError when it cannot); only one per session. */
  void load_plugin(const std::string &path);
  /* The default plug-in when none is loaded yet. */
  void ensure_plugin();
  bool plugin_loaded() const { return host_.loaded(); }
  const std::string &plugin_path() const { return plugin_; }

  std::filesystem::path resolve(const std::string &path) const;

  /* Plug-in messages not shown yet, each as "[title] text". */
  void show_messages();
  /* "note: text", unless quiet. */
  void note(const std::string &text);
  /* A line about what was done ("wrote PATH"), unless quiet. */
  void tell(const std::string &line);
  /* A line only a verbose session shows. */
  void detail(const std::string &line);
  bool quiet() const { return options_.verbosity == Verbosity::quiet; }
  bool verbose() const { return options_.verbosity == Verbosity::verbose; }

  /* Evaluates a frame; when recording, adds it to the trace. */
  void evaluate(double frame, bool record);
  /* The instance whose walk the trace follows: the first one made, unless chosen. */
  void follow(kvh::Obj instance);

  /* Writes the trace's CSV, picture (by extension .png or .svg) and summary. */
  void export_csv(const std::filesystem::path &path);
  bool export_picture(const std::filesystem::path &path); /* false: skipped, with a note */
  bool export_panel(const std::filesystem::path &path);   /* the control blocks as PNG; false: skipped */
  /* The played walk as a binary glTF file, and as the viewer page; false: skipped, with a note. */
  bool export_gltf(const std::filesystem::path &path);
  bool export_viewer(const std::filesystem::path &path);
  Summary summary() const { return summarize(trace_); }

 private:
  SessionOptions options_;
  kvh::Host host_;
  std::string plugin_;
  Trace trace_;
  size_t messages_shown_ = 0;

  template <class Writer>
  bool export_3d(const std::filesystem::path &path, Writer write);
};

/* The plug-in library a program finds next to itself (ambler.so, Ambler64.dll
   or Gaitline.dll, whichever this build makes), given its own path. */
std::string plugin_next_to(const std::filesystem::path &program);
/* This program's own path, as the system knows it (argv0 when it cannot tell). */
std::filesystem::path own_path(const char *argv0);

}  // namespace kalvern

#endif
