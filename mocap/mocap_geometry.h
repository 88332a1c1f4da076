// Small geometry shared by the converter's parts: positions and rotations of
// joint transforms, headings (heading 0 faces -Z) and robust statistics.
#ifndef KALVERN_MOCAP_GEOMETRY_H
#define KALVERN_MOCAP_GEOMETRY_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "kvhost.h"

namespace kalvern::mocap {

constexpr double kPi = 3.14159265358979323846;

inline kvh::Vec3 position(const kvh::Mat4 &m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// The rotation of a transform: its columns made unit length, no translation.
inline kvh::Mat4 rotation(const kvh::Mat4 &m) {
  kvh::Mat4 r = m;
  for (int i = 0; i < 3; ++i) {
    double len = std::sqrt(r.m[0][i] * r.m[0][i] + r.m[1][i] * r.m[1][i] + r.m[2][i] * r.m[2][i]);
    for (int k = 0; k < 3; ++k) r.m[k][i] = len > 0 ? r.m[k][i] / len : (k == i ? 1 : 0);
    r.m[i][3] = 0;
  }
  return r;
}

inline kvh::Mat4 transpose(const kvh::Mat4 &a) {
  kvh::Mat4 t = kvh::mat_identity();
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) t.m[i][k] = a.m[k][i];
  return t;
}

inline kvh::Vec3 rotate(const kvh::Mat4 &r, const kvh::Vec3 &v) {
  kvh::Vec3 out{};
  for (int i = 0; i < 3; ++i) out[i] = r.m[i][0] * v[0] + r.m[i][1] * v[1] + r.m[i][2] * v[2];
  return out;
}

// A turn about +Y.
inline kvh::Mat4 turn(double heading) {
  double ch[9] = {0, 0, 0, heading, 0, 0, 1, 1, 1};
  return kvh::local_matrix(ch);
}

// The heading of a horizontal direction (heading 0 faces -Z).
inline double heading_of(double dx, double dz) { return std::atan2(-dx, -dz); }

inline double horizontal(const kvh::Vec3 &a, const kvh::Vec3 &b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

// The value below which a share q of v lies (q from 0 to 1).
inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace kalvern::mocap

#endif
