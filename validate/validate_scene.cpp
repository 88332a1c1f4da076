/*
 * Sets up what the tests work on: a character built in the host, a rig made from it through the
 * plug-in's own controls, a walk brought in through a prepared dialog answer, and files in
 * temporary folders. A Character from make_character goes to setup_rig, and add_walk presses a
 * button of an instance with a path such as those write_samples returns.
 */
#include "validate_scene.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#include "file_dialog.h"
#include "sample_walks.h"
#include "utf8_path.h"

namespace kvv {

namespace {

// A row may name only a parent above it, since the table is walked once and parents are looked up
// among those already made. Rows 0, 9 and 10 are also fetched by number, so inserting a row means
// renumbering both.
struct PartSpec {
  const char *name;   /* after the prefix */
  int parent;         /* index in the table, -1 = the master */
  double x, y, z;     /* static position below the parent */
  bool core;          /* present in an incomplete character too */
};

/* A standing character about 1.8 units tall, facing along -Z. */
const PartSpec Parts[] = {
    {"Root", -1, 0.0, 1.0, 0.0, true},         /* 0 */
    {"FK_Hip", 0, 0.0, -0.05, 0.0, true},      /* 1 */
    {"FK_Chest", 0, 0.0, 0.35, 0.0, false},    /* 2 */
    {"FK_UpperArm_L", 2, 0.2, 0.1, 0.0, true}, /* 3 */
    {"FK_LowerArm_L", 3, 0.0, -0.3, 0.0, true},
    {"FK_Hand_L", 4, 0.0, -0.25, 0.0, true},
    {"FK_UpperArm_R", 2, -0.2, 0.1, 0.0, false}, /* 6 */
    {"FK_LowerArm_R", 6, 0.0, -0.3, 0.0, false},
    {"FK_Hand_R", 7, 0.0, -0.25, 0.0, false},
    {"Foot_L", -1, 0.12, 0.1, 0.0, true}, /* 9 */
    {"Foot_R", -1, -0.12, 0.1, 0.0, true}, /* 10 */
    {"IK_ToeBall_L", 9, 0.0, -0.05, -0.1, true},
    {"IK_ToeBall_R", 10, 0.0, -0.05, -0.1, true},
    {"FK_Toe_L", 11, 0.0, 0.0, -0.05, true},
    {"FK_Toe_R", 12, 0.0, 0.0, -0.05, true},
    {"IK_Toe_L", 9, 0.0, -0.1, -0.15, true},
    {"IK_Toe_R", 10, 0.0, -0.1, -0.15, true},
};
constexpr int PartCount = sizeof Parts / sizeof Parts[0];

}  // namespace

Character make_character(kvh::Host &host, const std::string &prefix, bool complete) {
  Character c;
  c.master = host.create_object("Null", prefix + "Master");
  c.parts.push_back(c.master);
  kvh::Obj made[PartCount] = {};
  for (int i = 0; i < PartCount; ++i) {
    const PartSpec &p = Parts[i];
    if (!complete && !p.core) continue;
    kvh::Obj parent = p.parent < 0 ? c.master : made[p.parent];
    // A parent left out of an incomplete character has no object, so its children hang from the
    // master: FK_UpperArm_L does when FK_Chest is missing.
    if (parent == 0) parent = c.master;
    kvh::Obj o = host.create_object("Null", prefix + p.name);
    host.set_parent(o, parent);
    host.set_static(o, 0, p.x);
    host.set_static(o, 1, p.y);
    host.set_static(o, 2, p.z);
    made[i] = o;
    c.parts.push_back(o);
  }
  c.root = made[0];
  c.foot_l = made[9];
  c.foot_r = made[10];
  return c;
}

kvh::Obj setup_rig(kvh::Host &host, kvh::Obj instance, const Character &character, int steps) {
  host.set_control_obj(host.find_control("Ambler", "Master"), character.master, instance);
  host.press("Ambler", "AutoSetup", instance);
  kvh::Obj footsteps = host.create_object("Null", "Footsteps");
  host.set_control_obj(host.find_control("Ambler", "Footsteps"), footsteps, instance);
  host.set_control_int(host.find_control("Ambler", "Step Amount"), steps, instance);
  host.press("Ambler", "Generate", instance);
  return footsteps;
}

int32_t add_walk(kvh::Host &host, kvh::Obj instance, const std::string &path) {
  // Reset on both sides of the press, so neither an older answer nor an unused one reaches another
  // dialog.
  kvh::dialog_reset();
  kvh::dialog_answer(path);
  int32_t result = host.press("Ambler", "Add Walk", instance);
  kvh::dialog_reset();
  return result;
}

TempDir::TempDir(const std::string &tag) {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The clock keeps processes apart, the counter folders made in one process within the same tick.
  path_ = std::filesystem::temp_directory_path() /
          ("kalvern_validate_" + tag + "_" + std::to_string(stamp) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const std::string &bytes) const {
  std::filesystem::path p = path_ / name;
  // The unnamed stream closes at the end of this statement, so the file is complete when its path
  // is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return kvh::utf8_of(p);
}

std::vector<std::string> write_samples(const TempDir &dir) {
  std::vector<std::string> paths;
  for (const kvh::SampleWalk &walk : kvh::sample_walks()) paths.push_back(dir.write(walk.file, walk.text));
  return paths;
}

std::vector<std::vector<double>> poses(const kvh::Host &host) {
  // Rows follow host.objects(), so two results match row by row only while the host holds the same
  // objects.
  std::vector<std::vector<double>> out;
  for (kvh::Obj o : host.objects()) out.push_back(host.evaluated_channels(o));
  return out;
}

}  // namespace kvv
