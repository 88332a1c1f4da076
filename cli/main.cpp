// kalvern: the substitute Kalvern host on the command line.  Runs scripted
// sessions with a plug-in, the built-in demo, and the sample walk and scene
// tools.  docs/script-language.md describes the scripts.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#if defined(_WIN32)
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

int fail(const std::string &what) {
  std::cout.flush();
  std::cerr << "kalvern: " << what << "\n";
  return 1;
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
  demo->add_option("--out", out_dir, "Folder for the outputs")->capture_default_str();
  demo->add_flag("--no-picture", no_picture, "Skip the PNG and SVG pictures");
  int crowd = 0;
  demo->add_option("--crowd", crowd, "Characters walking side by side instead (CSV and summary only)")
      ->check(whole_in(1, 1000));

  CLI::App *run = app.add_subcommand("run", "Run a script");
  run->add_option("script", script_path, "The script file")->required();
  run->add_option("--plugin", plugin, "Plug-in library (default: the one built next to kalvern)");
  run->add_option("--out", out_dir, "Folder that relative paths in the script lead to (default: the current one)");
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

  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) {
    std::cerr << "kalvern: a subcommand is required: demo, run, walks, inspect, compare or validate\n"
              << "Run with --help for more information.\n";
    return static_cast<int>(CLI::ExitCodes::RequiredError);
  }
  if (*validate) return kvv::validate_command(validate_options);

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
        std::cout << "the sample walks in " << walks_dir << " are current\n";
        return 0;
      }
      for (const kvh::SampleWalk &w : kvh::sample_walks()) {
        std::string error;
        fs::path p = kvh::path_from_utf8(walks_dir) / w.file;
        if (!write_file_atomic(p, w.text, &error)) return fail(error);
        std::cout << "wrote " << kvh::utf8_of(p) << "\n";
      }
      return 0;
    }

    if (*compare) {
      std::string a, b, error;
      if (!read_file(kvh::path_from_utf8(csv_a), &a, &error) || !read_file(kvh::path_from_utf8(csv_b), &b, &error))
        return fail(error);
      Comparison c = compare_csv(a, b, tolerance);
      if (!c.same) return fail(csv_a + " and " + csv_b + " differ: " + c.first_difference);
      std::printf("%s and %s agree: %zu rows, largest difference %.3g (tolerance %.3g)\n", csv_a.c_str(), csv_b.c_str(),
                  c.rows, c.largest_difference, tolerance);
      return 0;
    }

    if (*measure) {
      std::string text, error;
      if (!read_file(kvh::path_from_utf8(measure_csv), &text, &error)) return fail(error);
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
    options.pictures = !no_picture;

    if (*inspect) {
      Session session(options);
      std::cout << inspect_scene(session, scene_path);
      return 0;
    }

    if (*demo) {
      options.base = kvh::path_from_utf8(out_dir);
      Session session(options);
      session.load_plugin(options.plugin); /* before anything is made */
      std::error_code ec;
      fs::create_directories(options.base, ec);
      if (!fs::is_directory(options.base, ec)) return fail("cannot make the output folder " + out_dir);
      std::cout << "kalvern demo: plug-in " << session.plugin_path() << ", " << frames << " frames, outputs in "
                << out_dir << "\n";
      if (crowd > 0) {
        run_script(session, crowd_script_text(crowd), "crowd.kvs", {{"frames", std::to_string(frames)}});
        std::printf("%-36s%d\n%-36s%.4f ms a frame\n", "characters:", crowd, "time per character:",
                    session.summary().ms_per_frame / crowd);
        return 0;
      }
      run_script(session, demo_script_text(), "demo.kvs", {{"frames", std::to_string(frames)}});
      if (gltf_available() && fs::exists(options.base / "demo.html", ec))
        std::cout << "the 3D view: " << kvh::utf8_of(options.base / "demo.html") << " (open it in a browser)\n";
      if (options.pictures && pictures_available())
        std::cout << "the picture: " << kvh::utf8_of(options.base / "demo.png") << "\n";
      return 0;
    }

    if (*run) {
      std::map<std::string, std::string> vars;
      for (const std::string &d : defines) {
        size_t eq = d.find('=');
        if (eq == std::string::npos || eq == 0) return fail("-D wants NAME=VALUE, not " + d);
        vars[d.substr(0, eq)] = d.substr(eq + 1);
      }
      std::string text, error;
      const fs::path script = kvh::path_from_utf8(script_path);
      if (!read_file(script, &text, &error)) return fail(error);
      if (!out_dir.empty() && run->count("--out")) {
        std::error_code ec;
        fs::path base = kvh::path_from_utf8(out_dir);
        fs::create_directories(base, ec);
        if (!fs::is_directory(base, ec)) return fail("cannot make the output folder " + out_dir);
        options.base = base;
      }
      if (plugin.empty()) options.plugin = choose_plugin("", self);
      Session session(options);
      if (!plugin.empty()) session.load_plugin(options.plugin);
      run_script(session, text, kvh::utf8_of(script.filename()), vars, script.parent_path());
      return 0;
    }
  } catch (const UserError &e) {
    return fail(e.what());
  } catch (const std::exception &e) {
    return fail(std::string("unexpected failure: ") + e.what());
  }
  return 0;
}
