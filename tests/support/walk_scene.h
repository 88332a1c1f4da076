// A loaded plug-in with one instance, and the scene pieces the walk tests
// build in code: a row of footstep markers, a complete rig with the proxies of
// one imported walk, further walks, and the module-wide settings a saved scene
// carries.
#ifndef AMBLER_TESTS_WALK_SCENE_H
#define AMBLER_TESTS_WALK_SCENE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/effect_data.h"
#include "kvhost.h"
#include "saved_entries.h"

class WalkTest : public ::testing::Test {
 protected:
  kvh::Host host;
  kvh::Obj inst = 0;

  // Parts of a rig in the order the rig solver reads and blends them.
  static constexpr int kParts = 17;
  struct Rig {
    kvh::Obj master = 0, footsteps = 0, slider = 0;
    kvh::Obj part[kParts] = {};  // COG, FootL, FootR, BallL, BallR, ToeL, ToeR, Hip, Chest, ...
    kvh::Obj proxy[kParts] = {}; // the first walk's proxies, same order
    std::vector<kvh::Obj> markers; // entry 0 is Footsteps, as the clock counts them
  };

  void SetUp() override {
    const char *env = std::getenv("AMBLER_PLUGIN");
    kvh::EntryReport report = host.load(env ? env : AMBLER_DEFAULT_PLUGIN);
    ASSERT_TRUE(report.library_loaded) << report.load_error;
    ASSERT_EQ(report.result, 0);
    inst = host.create_instance();
    ASSERT_NE(inst, 0);
  }

  EffectData *record() { return static_cast<EffectData *>(host.type_data(inst)); }

  kvh::Obj make(const std::string &name, kvh::Obj parent = 0, kvh::Vec3 at = {0, 0, 0},
                const std::string &type = "Null") {
    kvh::Obj o = host.create_object(type, name);
    if (parent) host.set_parent(o, parent);
    for (int i = 0; i < 3; ++i) host.set_static(o, i, at[i]);
    return o;
  }

  // Marker entry i of a straight walk along +Z: left entries (even) at x +w,
  // right entries at x -w, each step `step` further on.
  static kvh::Vec3 marker_at(int i, double step = 0.35, double w = 0.1) {
    return {i % 2 == 0 ? w : -w, 0.0, i * step};
  }

  // Where marker entry i stands; a straight walk when unset.
  std::function<kvh::Vec3(int)> marker_position;

  // Footsteps (entry 0) with entries - 1 markers as its children, in order.
  std::vector<kvh::Obj> make_markers(int entries, double step = 0.35) {
    auto marker_at = [&](int i, double st) { return marker_position ? marker_position(i) : WalkTest::marker_at(i, st); };
    kvh::Vec3 origin = marker_at(0, step);
    kvh::Obj footsteps = make("Footsteps", 0, origin);
    std::vector<kvh::Obj> out{footsteps};
    for (int i = 1; i < entries; ++i) {
      kvh::Vec3 p = marker_at(i, step);
      out.push_back(make("FootStep", footsteps, {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]}));
    }
    return out;
  }

  // A complete rig over `entries` markers, with the first walk's proxies
  // (static poses) and a "Walks" slider whose channel 0 is 1.
  Rig make_rig(int entries = 11) {
    static const char *names[kParts] = {"COG",  "FootL", "FootR", "BallL", "BallR", "ToeL",
                                        "ToeR", "Hip",   "Chest", "UpperArmL", "LowerArmL",
                                        "HandL", "UpperArmR", "LowerArmR", "HandR", "IKToeL",
                                        "IKToeR"};
    Rig rig;
    rig.markers = make_markers(entries);
    rig.footsteps = rig.markers[0];
    rig.master = make("Master");
    for (int i = 0; i < kParts; ++i) {
      // The feet are the foot parent nulls the walk import hangs under Master.
      kvh::Obj parent = (i == 1 || i == 2) ? rig.master : 0;
      rig.part[i] = make(names[i], parent, i == 0 ? kvh::Vec3{0, 1, 0} : kvh::Vec3{0, 0, 0});
      rig.proxy[i] = make(std::string(names[i]) + "Proxy");
    }
    rig.slider = make("Walks", 0, {0, 0, 0}, "Slider");
    host.set_static(rig.slider, 0, 1.0);

    EffectData *r = record();
    kvh::Obj *fields[] = {&r->COG,  &r->FootL, &r->FootR, &r->BallL, &r->BallR, &r->ToeL,
                          &r->ToeR, &r->Hip,   &r->Chest, &r->UpperArmLeft, &r->LowerArmLeft,
                          &r->HandLeft, &r->UpperArmRight, &r->LowerArmRight, &r->HandRight,
                          &r->IKToeLeft, &r->IKToeRight};
    kvh::Obj *proxies = &r->COGProxy; // 17 consecutive fields, in this order
    for (int i = 0; i < kParts; ++i) {
      *fields[i] = rig.part[i];
      proxies[i] = rig.proxy[i];
    }
    r->Master = rig.master;
    r->Footsteps = rig.footsteps;
    r->WalksSlider = rig.slider;
    return rig;
  }

  // Loads a saved-scene block of the given entries into the instance.
  int32_t load(const std::vector<kvh::ArgEntry> &entries) { return load_gaitline(host, inst, entries); }

  // The rest of the record as a saved scene would give it back, so a load keeps it.
  std::vector<kvh::ArgEntry> record_entries() {
    const EffectData *r = record();
    std::vector<kvh::ArgEntry> out;
    const char *keys[] = {"Master", "COG", "FootL", "BallL", "ToeL", "FootR", "BallR", "ToeR",
                          "Footsteps"};
    const kvh::Obj fields[] = {r->Master, r->COG,  r->FootL, r->BallL,    r->ToeL,
                               r->FootR,  r->BallR, r->ToeR, r->Footsteps};
    for (int i = 0; i < 9; ++i) out.push_back(obj_entry(keys[i], fields[i]));
    return out;
  }

  // Further walks: `count` more walks, each 17 new proxies, loaded into the
  // instance's walk list as a saved scene holds them.  proxies[m - 1][part]
  // is walk m's proxy of that part (same part order as Rig).
  std::vector<std::vector<kvh::Obj>> add_walks(int count) {
    static const int back[kParts] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 16, 17};
    int32_t walks = 2 + 17 * count;
    std::vector<kvh::Obj> slots(walks, 0);
    std::vector<std::vector<kvh::Obj>> proxies(count, std::vector<kvh::Obj>(kParts));
    for (int m = 1; m <= count; ++m)
      for (int p = 0; p < kParts; ++p) {
        kvh::Obj o = make("WalkProxy" + std::to_string(m) + "_" + std::to_string(p));
        proxies[m - 1][p] = o;
        slots[2 + 17 * m - back[p]] = o;
      }
    std::vector<kvh::ArgEntry> entries{int_entry("Walks", walks)};
    for (int32_t j = 0; j < walks; ++j)
      entries.push_back(obj_entry("AddWalksGlobal" + std::to_string(j), slots[j]));
    EXPECT_EQ(load(entries), 0);
    return proxies;
  }

  // The logged calls of `name`, each split at its commas.
  std::vector<std::vector<std::string>> args_of(const std::string &name) const {
    std::vector<std::vector<std::string>> out;
    for (const kvh::CallRecord &call : host.calls_named(name)) out.push_back(split(call.args));
    return out;
  }
  static std::vector<std::string> split(const std::string &args) {
    std::vector<std::string> fields;
    std::stringstream in(args);
    for (std::string field; std::getline(in, field, ',');) {
      size_t a = field.find_first_not_of(' '), b = field.find_last_not_of(' ');
      fields.push_back(a == std::string::npos ? "" : field.substr(a, b - a + 1));
    }
    return fields;
  }
  static std::string id(kvh::Obj o) { return std::to_string(o); }

  // Evaluates `frame` with the call log on, from an empty log.
  void evaluate_logged(double frame) {
    host.set_call_log(true);
    host.clear_calls();
    ASSERT_EQ(host.evaluate(frame), 0);
  }

  // The speed reads of the clock: fxChannelsGet of the instance's channel 0.
  std::vector<double> speed_read_frames() const {
    std::vector<double> out;
    for (const auto &a : args_of("fxChannelsGet"))
      if (a.size() >= 3 && a[0] == id(inst) && a[1] == "0") out.push_back(std::stod(a[2]));
    return out;
  }

  static double dist(const kvh::Vec3 &a, const kvh::Vec3 &b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

#endif
