// kalvern: the substitute Kalvern host on the command line.  Runs scripted
// sessions with a plug-in, the built-in demo, and the sample walk and scene
// tools.  docs/script-language.md describes the scripts and the exit codes:
// 0 done, 1 the run failed, 2 the command line is wrong.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "compare.h"
#include "crowd_script.h"
#include "demo_script.h"
#include "files.h"
#include "mocap_command.h"
#include "scene3d.h"
#include "option_checks.h"
#include "measures_csv.h"
#include "scene_report.h"
#include "picture.h"
#include "sample_walks.h"
#include "script.h"
#include "session.h"
#include "validate_command.h"

namespace fs = std::filesystem;
using namespace kalvern;

namespace {

bool stdout_is_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

/* The plug-in to use: as given, or a bare name next to this program; by
   default the one built next to it. */
std::string choose_plugin(const std::string &given, const fs::path &self) {
  if (given.empty()) return plugin_next_to(self);
  fs::path p = kvh::path_from_utf8(given);
  std::error_code ec;
  if (!fs::exists(p, ec) && !p.has_parent_path()) {
    fs::path beside = self.parent_path() / p;
    if (fs::exists(beside, ec)) return kvh::utf8_of(beside);
  }
  return given;
}

constexpr int kFailed = 1; /* the run went wrong: a script line, files that differ, ... */
constexpr int kUsage = 2;  /* the command line is wrong, or names what is not there */

int fail(const std::string &what, int code = kFailed) {
  std::cout.flush();
  std::cerr << "kalvern: " << what << "\n";
  return code;
}

/* The outputs are files in a folder: "-" does not send them to standard output. */
CLI::Validator output_folder() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        if (text == "-") return "the outputs are files in a folder, not standard output: name a folder (./- for one named -)";
        return std::string();
      },
      "FOLDER");
}

/* The subcommands as a sentence: "a, b or c". */
std::string subcommand_list(CLI::App &app) {
  std::vector<std::string> names;
  for (const CLI::App *sub : app.get_subcommands([](CLI::App *a) { return !a->get_group().empty(); }))
    names.push_back(sub->get_name());
  std::string out;
  for (size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

/* The folder for the outputs, made when missing. */
bool make_output_folder(const fs::path &folder, std::string *error) {
  std::error_code ec, is_ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, is_ec)) {
    *error = "cannot make the output folder " + kvh::utf8_of(folder) + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  return true;
}

/* The whole of standard input, as bytes (a carriage return is a character, as in a script file). */
bool read_standard_input(std::string *text, std::string *error) {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::vector<char> buffer(size_t{1} << 16);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
    if (text->size() + n > kMaxInputBytes) {
      *error = "the script on standard input is larger than " + std::to_string(kMaxInputBytes) + " bytes";
      return false;
    }
    text->append(buffer.data(), n);
  }
  if (std::ferror(stdin)) {
    *error = "cannot read the script from standard input";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  /* The program's text is UTF-8 (its manifest makes the code page so); a
     console shows it as such. */
  SetConsoleOutputCP(CP_UTF8);
#endif
  kvh::ignore_file_size_signal(); /* a write over `ulimit -f` fails with its reason */
  fs::path self = own_path(argc > 0 ? argv[0] : nullptr);

  CLI::App app{"kalvern: loads the Ambler plug-in into the substitute Kalvern host and runs sessions with it"};
  /* At most one; none is reported after the parse, so that a mistyped
     option is named as such rather than as a missing subcommand. */
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "kalvern " AMBLER_VERSION);
  /* A path such as /tmp/x.kvs is an argument on Windows too, not an option; set before the
     subcommands, which take the setting from here. */
  app.allow_windows_style_options(false);
  /* --quiet and --verbose may come after the subcommand too. */
  app.fallthrough();
  bool quiet = false, verbose = false;
  CLI::Option *quiet_flag =
      app.add_flag("-q,--quiet", quiet, "No progress bar, notes or lines about files written: only what a script prints and what went wrong");
  app.add_flag("-v,--verbose", verbose, "Also each script line as it runs, with its file and line, and the plug-in loaded")
      ->excludes(quiet_flag);

  std::string plugin, out_dir = "demo-out", script_path, walks_dir = "examples/walks", scene_path;
  std::string csv_a, csv_b;
  int frames = 240;
  bool no_picture = false, check_walks = false;
  double tolerance = 1e-9;
  std::vector<std::string> defines;

  CLI::App *demo = app.add_subcommand("demo", "Build a character, set it up with Ambler and play its walk");
  demo->add_option("--plugin", plugin, "Plug-in library (default: the one built next to kalvern)");
  /* The walk's clock sums the speed over every frame so far, so a demo takes
     time growing with the square of its length: 24,000 frames take about two
     minutes. */
  demo->add_option("--frames", frames, "Frames to play")->check(whole_in(1, 24000));
  demo->add_option("--out", out_dir, "Folder for the outputs")->capture_default_str()->check(output_folder());
  demo->add_flag("--no-picture", no_picture, "Skip the PNG and SVG pictures");
  int crowd = 0;
  demo->add_option("--crowd", crowd, "Characters walking side by side instead (CSV and summary only)")
      ->check(whole_in(1, 1000));

  CLI::App *run = app.add_subcommand("run", "Run a script");
  run->add_option("script", script_path, "The script file, or - to read it from standard input")->required();
  run->add_option("--plugin", plugin, "Plug-in library (default: the one built next to kalvern)");
  run->add_option("--out", out_dir, "Folder that relative paths in the script lead to (default: the current one)")
      ->check(output_folder());
  run->add_option("-D,--define", defines, "Set a variable of the script: NAME=VALUE");
  run->add_flag("--no-picture", no_picture, "Skip pictures");

  CLI::App *walks = app.add_subcommand("walks", "Write the sample walks");
  walks->add_option("dir", walks_dir, "Folder for the walk files")->capture_default_str();
  walks->add_flag("--check", check_walks, "Only check that the files there are current");
  MocapOptions mocap_options;
  CLI::App *from_mocap = add_from_mocap_command(*walks, mocap_options);

  CLI::App *inspect = app.add_subcommand("inspect", "Show what a saved scene holds");
  inspect->add_option("scene", scene_path, "The scene file")->required();
  inspect->add_option("--plugin", plugin, "Plug-in library (default: the one built next to kalvern)");

  CLI::App *compare = app.add_subcommand("compare", "Compare two CSV files of played frames");
  compare->add_option("a", csv_a, "First CSV")->required();
  compare->add_option("b", csv_b, "Second CSV")->required();
  compare->add_option("--tolerance", tolerance, "Largest allowed difference of two numbers")
      ->check(number_in(0, 1e300, "0", "1e300"))
      ->capture_default_str();

  std::string measure_csv;
  CsvWalkNames measure_names;
  MeasureSettings measure_settings;
  bool measure_json = false;
  CLI::App *measure = app.add_subcommand("measure", "The walk measures of a recorded CSV");
  measure->add_option("csv", measure_csv, "The CSV of played frames")->required();
  measure->add_option("--master", measure_names.master, "The Master's object name (default: the CSV's roles)");
  measure->add_option("--left", measure_names.left, "The left foot's object name (default: the CSV's roles)");
  measure->add_option("--right", measure_names.right, "The right foot's object name (default: the CSV's roles)");
  measure->add_option("--body", measure_names.body, "The body judged over its feet (default: the rig's Root)");
  measure->add_option("--hip", measure_names.hip, "The hip the legs reach from (default: the rig's)");
  measure->add_option("--part", measure_names.parts, "A further foot part (ball, toe)");
  measure->add_option("--contact", measure_settings.contact_height, "Contact height in metres")
      ->capture_default_str()
      ->check(number_in(0, 1e6, "0", "1e6"));
  measure->add_option("--grace", measure_settings.stand_grace, "Frames a stand gives a foot to come down")
      ->capture_default_str()
      ->check(whole_in(0, 1000000));
  measure->add_flag("--json", measure_json, "Write the measures as JSON");

  kvv::ValidateOptions validate_options;
  CLI::App *validate = kvv::add_validate_command(app, validate_options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    /* --help and --version print their text and succeed; a mistake gets CLI11's message. */
    return app.exit(e) == 0 ? 0 : kUsage;
  }
  if (app.get_subcommands().empty()) {
    std::cerr << "kalvern: a subcommand is required: " << subcommand_list(app) << "\n"
              << "Run with --help for more information.\n";
    return kUsage;
  }
  if (*validate) return kvv::validate_command(validate_options);
  const Verbosity verbosity = quiet ? Verbosity::quiet : verbose ? Verbosity::verbose : Verbosity::normal;

  try {
    if (from_mocap && *from_mocap) return from_mocap_command(mocap_options);
    if (*walks) {
      if (check_walks) {
        int stale = 0;
        for (const kvh::SampleWalk &w : kvh::sample_walks()) {
          std::string text, error;
          fs::path p = kvh::path_from_utf8(walks_dir) / w.file;
          if (!read_file(p, &text, &error) || text != w.text) {
            std::cout << kvh::utf8_of(p) << " is not current\n";
            ++stale;
          }
        }
        if (stale) return fail(std::to_string(stale) + " sample walk(s) are not current: run `kalvern walks " + walks_dir + "`");
        if (!quiet) std::cout << "the sample walks in " << walks_dir << " are current\n";
        return 0;
      }
      for (const kvh::SampleWalk &w : kvh::sample_walks()) {
        std::string error;
        fs::path p = kvh::path_from_utf8(walks_dir) / w.file;
        if (!write_file_atomic(p, w.text, &error)) return fail(error);
        if (!quiet) std::cout << "wrote " << kvh::utf8_of(p) << "\n";
      }
      return 0;
    }

    if (*compare) {
      std::string a, b, error;
      if (!read_file(kvh::path_from_utf8(csv_a), &a, &error) || !read_file(kvh::path_from_utf8(csv_b), &b, &error))
        return fail(error, kUsage);
      Comparison c = compare_csv(a, b, tolerance);
      if (!c.same) return fail(csv_a + " and " + csv_b + " differ: " + c.first_difference);
      std::printf("%s and %s agree: %zu rows, largest difference %.3g (tolerance %.3g)\n", csv_a.c_str(), csv_b.c_str(),
                  c.rows, c.largest_difference, tolerance);
      return 0;
    }

    if (*measure) {
      std::string text, error;
      if (!read_file(kvh::path_from_utf8(measure_csv), &text, &error)) return fail(error, kUsage);
      WalkTracks tracks;
      if (!tracks_from_csv(text, measure_names, &tracks, &error)) return fail(measure_csv + ": " + error);
      WalkMeasures m = measure_walk(tracks, measure_settings);
      if (measure_json) {
        nlohmann::ordered_json j;
        j["frames_measured"] = tracks.frames.size();
        j["measures"] = nlohmann::ordered_json::parse(measures_json(m, measure_settings));
        std::printf("%s\n", j.dump(2).c_str());
      } else {
        std::printf("%-36s%zu\n%s", "frames measured:", tracks.frames.size(), measures_text(m, measure_settings).c_str());
      }
      return 0;
    }

    SessionOptions options;
    options.out = &std::cout;
    options.plugin = choose_plugin(plugin, self);
    options.progress = stdout_is_terminal();
    options.verbosity = verbosity;
    options.pictures = !no_picture;

    if (*inspect) {
      Session session(options);
      if (!plugin.empty()) session.load_plugin(options.plugin); /* a plug-in named must be there */
      std::cout << inspect_scene(session, scene_path);
      return 0;
    }

    if (*demo) {
      options.base = kvh::path_from_utf8(out_dir);
      Session session(options);
      session.load_plugin(options.plugin); /* before anything is made */
      std::string error;
      if (!make_output_folder(options.base, &error)) return fail(error, kUsage);
      session.tell("kalvern demo: plug-in " + session.plugin_path() + ", " + std::to_string(frames) +
                   " frames, outputs in " + out_dir);
      if (crowd > 0) {
        run_script(session, crowd_script_text(crowd), "crowd.kvs", {{"frames", std::to_string(frames)}});
        std::printf("%-36s%d\n%-36s%.4f ms a frame\n", "characters:", crowd, "time per character:",
                    session.summary().ms_per_frame / crowd);
        return 0;
      }
      run_script(session, demo_script_text(), "demo.kvs", {{"frames", std::to_string(frames)}});
      std::error_code ec;
      if (gltf_available() && fs::exists(options.base / "demo.html", ec))
        session.tell("the 3D view: " + kvh::utf8_of(options.base / "demo.html") + " (open it in a browser)");
      if (options.pictures && pictures_available())
        session.tell("the picture: " + kvh::utf8_of(options.base / "demo.png"));
      return 0;
    }

    if (*run) {
      std::map<std::string, std::string> vars;
      for (const std::string &d : defines) {
        size_t eq = d.find('=');
        if (eq == std::string::npos || eq == 0) return fail("-D wants NAME=VALUE, not " + d, kUsage);
        vars[d.substr(0, eq)] = d.substr(eq + 1);
      }
      /* "-": the script comes from standard input, and its includes lead from the current folder. */
      const bool from_stdin = script_path == "-";
      const fs::path script = kvh::path_from_utf8(script_path);
      std::string text, error;
      if (from_stdin ? !read_standard_input(&text, &error) : !read_file(script, &text, &error))
        return fail(error, from_stdin ? kFailed : kUsage);
      if (!out_dir.empty() && run->count("--out")) {
        options.base = kvh::path_from_utf8(out_dir);
        if (!make_output_folder(options.base, &error)) return fail(error, kUsage);
      }
      if (plugin.empty()) options.plugin = choose_plugin("", self);
      Session session(options);
      if (!plugin.empty()) session.load_plugin(options.plugin);
      std::error_code ec;
      const fs::path folder = from_stdin ? fs::current_path(ec) : script.parent_path();
      run_script(session, text, from_stdin ? "<stdin>" : kvh::utf8_of(script.filename()), vars, folder);
      return 0;
    }
  } catch (const UsageError &e) {
    return fail(e.what(), kUsage);
  } catch (const UserError &e) {
    return fail(e.what());
  } catch (const std::exception &e) {
    return fail(std::string("unexpected failure: ") + e.what());
  }
  return 0;
}
