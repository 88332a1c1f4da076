// A loaded plug-in with one instance, a rig whose parts the walk import
// hangs its proxies on, a scripted file dialog and walk files written either
// by the host's scene writer or by hand.
#ifndef AMBLER_TESTS_IMPORT_FIXTURE_H
#define AMBLER_TESTS_IMPORT_FIXTURE_H

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "data/effect_data.h"
#include "file_dialog.h"
#include "scene_file.h"
#include "utf8_path.h"
#include "tools_fixture.h"

class ImportTest : public ToolsTest {
 public:
  std::filesystem::path dir;
  kvh::Obj master = 0, cog = 0, foot_l = 0, foot_r = 0, footsteps = 0;

  void SetUp() override {
    ToolsTest::SetUp();
    kvh::dialog_reset();
    dir = std::filesystem::temp_directory_path() /
          ("ambler_import_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // COG 0.9 above the left foot at frame 0: the size factor of a walk whose
    // root rests at 1.0 is 0.9.
    master = make("Master");
    cog = make_at("COG", 0, 1.0, 0);
    foot_l = make_at("FootL", 0.1, 0.1, 0.2);
    foot_r = make_at("FootR", -0.1, 0.1, -0.2);
    host.set_parent(foot_l, master);
    host.set_parent(foot_r, master);
    EffectData *r = record();
    r->Master = master;
    r->COG = cog;
    r->FootL = foot_l;
    r->FootR = foot_r;
    kvh::Obj *limbs[] = {&r->BallL, &r->BallR, &r->ToeL, &r->ToeR, &r->Hip, &r->Chest,
                         &r->UpperArmLeft, &r->LowerArmLeft, &r->HandLeft, &r->UpperArmRight,
                         &r->LowerArmRight, &r->HandRight, &r->IKToeLeft, &r->IKToeRight};
    const char *names[] = {"BallL", "BallR", "ToeL", "ToeR", "Hip", "Chest", "UpperArmL", "LowerArmL",
                           "HandL", "UpperArmR", "LowerArmR", "HandR", "IKToeL", "IKToeR"};
    for (int i = 0; i < 14; ++i) *limbs[i] = make(names[i]);
  }
  void TearDown() override {
    kvh::dialog_reset();
    ToolsTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  EffectData *record() { return static_cast<EffectData *>(host.type_data(inst)); }
  ObjList &walk_list() { return reinterpret_cast<Instance *>(host.type_data(inst))->AddWalksGlobal; }

  kvh::Obj make_at(const std::string &name, double x, double y, double z) {
    kvh::Obj o = make(name);
    host.set_static(o, 0, x);
    host.set_static(o, 1, y);
    host.set_static(o, 2, z);
    return o;
  }

  std::string write(const std::string &file, const std::string &text) {
    std::filesystem::path p = dir / kvh::path_from_utf8(file);
    std::ofstream(p, std::ios::binary) << text;
    return kvh::utf8_of(p);
  }

  // A walk file written by the host's scene writer from a scene built by `build`.
  std::string author(const std::string &file, const std::function<void(kvh::Host &)> &build) {
    std::string text;
    {
      kvh::Host scene;
      build(scene);
      text = kvh::write_scene_text(scene);
    }
    return write(file, text);
  }

  // A part of an authored walk: rest height (static Y) and keys of channels 0-5.
  struct WalkKey {
    double frame;
    std::array<double, 6> value;
    std::array<int32_t, 6> curve{};
  };
  static kvh::Obj author_part(kvh::Host &h, const std::string &name, double rest_y,
                              const std::vector<WalkKey> &keys) {
    kvh::Obj o = h.create_object("Null", name);
    h.set_static(o, 1, rest_y);
    bool at_zero = false;
    for (const WalkKey &k : keys) {
      at_zero |= k.frame == 0.0;
      for (int c = 0; c < 6; ++c) h.set_key(o, k.frame, c, k.value[c], k.curve[c]);
    }
    if (!at_zero && h.key_count(o) > 1) h.delete_key(o, 0); // the key it was born with
    return o;
  }

  // Hand-written key records in the reader's word layout.
  static std::string key_record(double frame, std::array<double, 6> v, int channels = 24,
                                std::array<int, 6> curve = {}) {
    std::string s = std::to_string(frame) + " 0 Key";
    for (int c = 0; c < 6; ++c)
      s += " " + std::to_string(v[c]) + " 0 0 0 " + std::to_string(curve[c]) + " 0 0 0 0 0 0 0 0";
    int rest = channels == 24 ? 18 : channels == 12 ? 6 : 0;
    for (int c = 0; c < rest; ++c) s += " 0 0 0 0 0 0 0 0 0 0 0 0 0";
    return s + "\n";
  }
  static std::string rest_text(const std::string &name, double y) {
    return name + " RestChannels 24 0 " + std::to_string(y) + "\n";
  }

  int32_t press_with(const std::string &path) {
    kvh::dialog_answer(path);
    return host.press("Ambler", "Add Walk", inst);
  }
  bool has_message(const std::string &title, const std::string &part) const {
    for (const kvh::Message &m : host.messages())
      if (m.title == title && m.text.find(part) != std::string::npos) return true;
    return false;
  }
};

#endif
