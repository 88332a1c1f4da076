// The motion-capture conversion on joint data built from the fuzzer's bytes,
// without a file: a walker whose pace, stride, foot lift, frame rate and
// length the bytes choose, every joint's position and turn at every frame
// pushed about by further bytes (a little, a lot, or to values no recording
// holds), then the joint map, the cycle finding and the conversion
// (fuzz/mocap_fuzz.h says what is checked).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>

#include "mocap_fuzz.h"

namespace {

kvh::Mat4 pose(double x, double y, double z, double heading, double pitch, double bank) {
  double ch[9] = {x, y, z, heading, pitch, bank, 1, 1, 1};
  return kvh::local_matrix(ch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  namespace mocap = kalvern::mocap;
  static const char *const names[] = {"Hips", "LeftAnkle", "LeftToe", "LeftTip", "RightAnkle", "RightToe", "RightTip"};
  static const int parents[] = {-1, 0, 1, 2, 0, 4, 5};
  mocap::Clip clip;
  for (int j = 0; j < 7; ++j) clip.joints.push_back(names[j]), clip.parent.push_back(parents[j]);
  clip.fps = in.ConsumeFloatingPointInRange(1.0, 120.0);
  double pace = in.ConsumeFloatingPointInRange(0.0, 3.0), stride = in.ConsumeFloatingPointInRange(0.0, 2.5);
  double lift = in.ConsumeFloatingPointInRange(0.0, 0.3), swing = in.ConsumeFloatingPointInRange(0.05, 0.95);
  double seconds = in.ConsumeFloatingPointInRange(0.0, 12.0);
  double scale = in.ConsumeBool() ? 100.0 : 1.0; // centimetres, or metres
  int frames = static_cast<int>(std::min(480.0, seconds * clip.fps));

  auto skeleton = [&](double hips_z, const double z[2], const double up[2], const double turn[2]) {
    std::vector<kvh::Mat4> w{pose(0, 0.9 * scale, hips_z * scale, 0, 0, 0)};
    for (int s = 0; s < 2; ++s) {
      double x = (s == 0 ? 0.1 : -0.1) * scale;
      w.push_back(pose(x, (0.08 + up[s]) * scale, z[s] * scale, 0, turn[s], 0));
      w.push_back(pose(x, (0.02 + 0.5 * up[s]) * scale, (z[s] - 0.13) * scale, 0, turn[s], 0));
      w.push_back(pose(x, (0.01 + 0.5 * up[s]) * scale, (z[s] - 0.19) * scale, 0, turn[s], 0));
    }
    return w;
  };
  const double zero[2] = {0, 0};
  clip.rest = skeleton(0, zero, zero, zero);
  double period = pace > 1e-6 ? stride / pace : 1.0;
  for (int f = 0; f < frames; ++f) {
    double t = f / clip.fps, z[2], up[2], turn[2];
    for (int s = 0; s < 2; ++s) {
      double phase = t / std::max(period, 1e-3) - 0.5 * s, whole = std::floor(phase), u = (phase - whole) / swing;
      double moved = u < 1 ? 0.5 - 0.5 * std::cos(3.14159265358979 * u) : 1.0;
      z[s] = -(whole + moved) * stride - 0.5 * s * stride;
      up[s] = u < 1 ? lift * std::sin(3.14159265358979 * u) : 0.0;
      turn[s] = u < 1 ? -lift * 4 * std::sin(3.14159265358979 * u) : 0.0;
    }
    clip.world.push_back(skeleton(-pace * t, z, up, turn));
  }
  // The rest of the bytes push joints about: which frame and joint, how far, which way.
  while (in.remaining_bytes() >= 4 && !clip.world.empty()) {
    size_t f = in.ConsumeIntegralInRange<size_t>(0, clip.world.size() - 1);
    size_t j = in.ConsumeIntegralInRange<size_t>(0, clip.joints.size() - 1);
    int axis = in.ConsumeIntegralInRange(0, 5);
    double by = in.ConsumeBool() ? in.ConsumeFloatingPointInRange(-0.05, 0.05) * scale : in.ConsumeFloatingPoint<double>();
    kvh::Mat4 &m = clip.world[f][j];
    if (axis < 3) {
      m.m[axis][3] += by;
    } else {
      double ch[9] = {0, 0, 0, axis == 3 ? by : 0, axis == 4 ? by : 0, axis == 5 ? by : 0, 1, 1, 1};
      m = kvh::mat_mul(m, kvh::local_matrix(ch));
    }
  }
  convert_and_check(clip);
  return 0;
}
