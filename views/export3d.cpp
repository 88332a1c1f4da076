/*
 * Turns a played walk into a binary glTF file or a self-contained HTML page. Both exports turn
 * back early when the build has no glTF writer, then build the scene, serialise it in memory and
 * hand the finished bytes to write_text_safely. The page also carries the three.js modules as an
 * import map of data: URLs, the glTF bytes as base64 and the walk's numbers as JSON. notes is
 * filled only once the file is written.
 */
#include "export3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "safe_file.h"
#include "scene3d.h"
#include "utf8_path.h"
#include "viewer_page.h"

#ifndef KALVERN_THREE_DIR
#define KALVERN_THREE_DIR ""
#endif

namespace kalvern {
namespace fs = std::filesystem;

namespace {

bool glb_of(const Scene3D &scene, const fs::path &path, std::string *bytes, std::string *why) {
  std::string error;
  if (write_glb(scene, bytes, &error)) return true;
  *why = "cannot write " + kvh::utf8_of(path) + ": " + error;
  return false;
}

Export3d skipped(const std::string &reason, std::string *why) {
  *why = reason;
  return Export3d::skipped;
}

// JSON has no NaN or infinity, so those become null. Nine significant digits hide rounding noise:
// 0.1 + 0.2 comes out as 0.3.
std::string num(double v) {
  if (!std::isfinite(v)) return "null";
  // Turns noise around zero, and negative zero, into a plain 0; otherwise the text could read -0
  // or -1e-17.
  if (std::fabs(v) < 5e-10) v = 0.0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

std::string vec3(const kvh::Vec3 &v) {
  std::string out = "[";
  out += num(v[0]);
  out += ',';
  out += num(v[1]);
  out += ',';
  out += num(v[2]);
  return out + "]";
}

/* A JSON string that is safe inside the page's script element too: no "<", ">" or "&" as such.  A name
   that is not valid UTF-8 has its broken bytes replaced, rather than stopping the export. */
std::string json_string(const std::string &s) {
  std::string json = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

template <class T, class F>
std::string list(const std::vector<T> &items, F each) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += each(items[i]);
  }
  return out + "]";
}

/* What the page shows beside the 3D view: frames, the walk's numbers, the markers. */
std::string walk_json(const Scene3D &scene) {
  auto opt = [](const std::optional<double> &v) { return v ? num(*v) : std::string("null"); };
  /* a foot the walk did not fade this frame stands planted: its fade is 0, as the picture draws it */
  auto fade = [](const std::optional<double> &v) { return num(v.value_or(0.0)); };
  std::string out = "{\"fps\":" + num(scene.fps);
  out += ",\"frames\":" + list(scene.frames, num);
  out += ",\"times\":" + list(scene.times, num);
  out += ",\"master\":" + (scene.master >= 0 ? std::to_string(scene.master) : std::string("null"));
  out += ",\"masterName\":" + (scene.master >= 0 ? json_string(scene.nodes[scene.master].name) : std::string("null"));
  out += ",\"markers\":" + list(scene.markers, vec3);
  out += ",\"walk\":" + list(scene.walk, [&](const WalkKey &k) {
    return "{\"master\":" + vec3(k.master) + ",\"feet\":[" + vec3(k.foot[0]) + "," + vec3(k.foot[1]) +
           "],\"fades\":[" + fade(k.fade[0]) + "," + fade(k.fade[1]) + "],\"speed\":" + opt(k.speed) + "}";
  });
  return out + "}";
}

}  // namespace

fs::path three_folder() {
  const char *env = std::getenv("KALVERN_THREE_DIR");
  // A variable that is set but empty counts as unset, so the built-in folder still applies.
  if (env && *env) return kvh::path_from_utf8(env);
  return fs::path(KALVERN_THREE_DIR);
}

std::string base64(const std::string &bytes) {
  static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact size, padding included: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte above 127 would otherwise turn negative and
    // its sign bits spill over the other bytes.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += digits[(v >> (6 * k)) & 63];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes are left. A single M (77) gives the digits 19 and 16, then padding: TQ==. Two
  // bytes give three digits and one =.
  if (rest) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Works through a queue from three starting modules, adding the relative imports found in each, so
// the map also holds what those modules need in turn. json is set only on success.
bool three_import_map(const fs::path &three, std::string *json, std::string *error) {
  /* module path in the package -> its text, imports rewritten */
  std::map<std::string, std::string> modules;
  std::deque<std::string> todo = {"build/three.module.js", "examples/jsm/loaders/GLTFLoader.js",
                                  "examples/jsm/controls/OrbitControls.js"};
  while (!todo.empty()) {
    std::string path = todo.front();
    todo.pop_front();
    // Several modules may import the same file, or each other; without this check a cycle would
    // never end.
    if (modules.count(path)) continue;
    std::string text, why;
    if (!kvh::read_regular_file(three / path, &text, &why)) {
      *error = "three.js is incomplete at " + kvh::utf8_of(three) + ": " + why;
      return false;
    }
    /* `from './x.js'` and `import './x.js'` become names of the map: a data: URL has no folder to lead from */
    std::string out;
    size_t pos = 0;
    while (true) {
      size_t hit = std::string::npos, quote = 0;
      // A plain text search for four spellings, the earliest hit winning; nothing is parsed. Names
      // without a leading dot, such as three, pass through unchanged.
      for (const char *lead : {"from '", "from \"", "import '", "import \""}) {
        size_t at = text.find(lead, pos);
        if (at != std::string::npos && at < hit) {
          hit = at;
          quote = at + std::char_traits<char>::length(lead) - 1;
        }
      }
      if (hit == std::string::npos) break;
      size_t close = text.find(text[quote], quote + 1);
      if (close == std::string::npos) break;
      std::string specifier = text.substr(quote + 1, close - quote - 1);
      out += text.substr(pos, quote + 1 - pos);
      if (specifier.rfind("./", 0) == 0 || specifier.rfind("../", 0) == 0) {
        // Resolved against the importing module's folder: ../utils/a.js in
        // examples/jsm/loaders/GLTFLoader.js gives examples/jsm/utils/a.js. Normalising gives a
        // file one spelling, so the check at the top of the loop recognises it.
        std::string target = (fs::path(path).parent_path() / specifier).lexically_normal().generic_string();
        todo.push_back(target);
        specifier = "three/" + target;
      }
      out += specifier;
      pos = close;
    }
    out += text.substr(pos);
    modules[path] = out;
  }
  std::string map = "{\"imports\":{";
  bool first = true;
  for (const auto &[path, text] : modules) {
    // The core goes by the bare name three, which is how the loader and the controls import it.
    std::string name = path == "build/three.module.js" ? "three" : "three/" + path;
    map += (first ? "" : ",") + json_string(name) + ":\"data:text/javascript;base64," + base64(text) + "\"";
    first = false;
  }
  *json = map + "}}";
  return true;
}

Export3d write_gltf_file(kvh::Host &host, const Trace &trace, const fs::path &path, std::vector<std::string> *notes,
                         std::string *why) {
  if (!gltf_available()) return skipped("this build writes no glTF files", why);
  Scene3D scene = build_scene3d(host, trace);
  std::string bytes;
  if (!glb_of(scene, path, &bytes, why) || !kvh::write_text_safely(path, bytes, why)) return Export3d::failed;
  *notes = scene.notes;
  return Export3d::written;
}

Export3d write_viewer_page(kvh::Host &host, const Trace &trace, const fs::path &path, std::vector<std::string> *notes,
                           std::string *why) {
  if (!gltf_available()) return skipped("this build writes no glTF files, which the viewer page shows", why);
  fs::path three = three_folder();
  std::error_code ec;
  // The error_code form of exists reports an unreadable folder as absent instead of throwing. A
  // missing core file means skipped; a file missing further down the imports means failed.
  if (three.empty() || !fs::exists(three / "build" / "three.module.js", ec))
    return skipped("three.js is not installed" + (three.empty() ? std::string() : " at " + kvh::utf8_of(three)) +
                       " (bash scripts/setup.sh installs it)",
                   why);
  std::string import_map, error;
  if (!three_import_map(three, &import_map, &error)) {
    *why = "cannot write " + kvh::utf8_of(path) + ": " + error;
    return Export3d::failed;
  }
  Scene3D scene = build_scene3d(host, trace);
  std::string glb;
  if (!glb_of(scene, path, &glb, why)) return Export3d::failed;
  std::string page = viewer_page(import_map, base64(glb), walk_json(scene), kvh::utf8_of(path.stem()));
  if (!kvh::write_text_safely(path, page, why)) return Export3d::failed;
  *notes = scene.notes;
  return Export3d::written;
}

}  // namespace kalvern
