#include "motion_math.h"

#include <cmath>

double clamp(double value, double low, double high) {
  if (!(value >= low)) return low;
  if (value > high) return high;
  return value;
}

double smoothstep(double x) {
  x = clamp(x, 0, 1);
  return x * x * (3 - 2 * x);
}

/* The constant sits slightly below pi; it is kept exactly, as stored scenes
   and the other build were made with it.  Every direction of travel gives
   its own heading: dz = 0 gives +-pi/2 (or 0 for no offset at all) by the
   arctangent's own rules. */
constexpr double HeadingBase = 3.1415926535820002;

double heading_toward(double dx, double, double dz) { return HeadingBase + std::atan2(dx, dz); }

void catmull_rom_segment(double s, const double prev[3], const double p0[3], const double p1[3],
                         const double next[3], double out[3]) {
  double s2 = s * s;
  double s3 = s2 * s;
  double h00 = 2 * s3 - 3 * s2 + 1;
  double h01 = -2 * s3 + 3 * s2;
  double h10 = s3 - 2 * s2 + s;
  double h11 = s3 - s2;
  for (int i = 0; i < 3; ++i) {
    double m0 = ((p1[i] - p0[i]) + (p0[i] - prev[i])) * 0.5;
    double m1 = ((next[i] - p1[i]) + (p1[i] - p0[i])) * 0.5;
    out[i] = p0[i] * h00 + p1[i] * h01 + m0 * h10 + m1 * h11;
  }
}

void catmull_rom_tangent(double s, const double prev[3], const double p0[3], const double p1[3],
                         const double next[3], double out[3]) {
  double s2 = s * s;
  double d00 = 6 * s2 - 6 * s;
  double d01 = -6 * s2 + 6 * s;
  double d10 = 3 * s2 - 4 * s + 1;
  double d11 = 3 * s2 - 2 * s;
  for (int i = 0; i < 3; ++i) {
    double m0 = ((p1[i] - p0[i]) + (p0[i] - prev[i])) * 0.5;
    double m1 = ((next[i] - p1[i]) + (p1[i] - p0[i])) * 0.5;
    out[i] = p0[i] * d00 + p1[i] * d01 + m0 * d10 + m1 * d11;
  }
}

namespace {

double planar_length(double x, double z) { return std::sqrt(x * x + z * z); }

/* How far a foot's sideways offset from the other foot's two spots can be
   trusted: fully once the other foot steps at least as far as the feet
   stand apart; not at all when it steps on the spot, where the offset is
   only the pair's stagger, whichever way the body faces. */
double side_trust(const double spot[3], const double other_from[3], const double other_to[3]) {
  double step = planar_length(other_to[0] - other_from[0], other_to[2] - other_from[2]);
  double apart = planar_length(spot[0] - other_from[0], spot[2] - other_from[2]);
  if (!(step < apart)) return 1;
  return step / apart;
}

}  // namespace

void pair_facing(const double before[3], const double a[3], const double b[3], const double after[3],
                 int a_is_left, PairFacing *out) {
  double travel[2], stance[2], bare[2];
  const int axis[2] = {0, 2};
  double trust_a = side_trust(a, before, b), trust_b = side_trust(b, a, after);
  double sign = a_is_left ? 1 : -1;
  for (int i = 0; i < 2; ++i) {
    int c = axis[i];
    travel[i] = (after[c] - a[c]) + (b[c] - before[c]);
    /* Each foot's offset from the middle of the other foot's spots either side of it. */
    double side_a = a[c] - (before[c] + b[c]) / 2;
    double side_b = b[c] - (a[c] + after[c]) / 2;
    stance[i] = sign * (trust_a * side_a - trust_b * side_b);
    bare[i] = sign * (side_a - side_b);
  }
  /* The left side (x, z) faces (z, -x): heading 0 faces -Z with the left at +X. */
  out->way[0] = travel[0] + stance[1];
  out->way[1] = travel[1] - stance[0];
  out->stance[0] = bare[1];
  out->stance[1] = -bare[0];
  double t = planar_length(travel[0], travel[1]), s = planar_length(stance[0], stance[1]);
  out->travel_share = t + s > 0 ? t / (t + s) : 0;
}

namespace {

/* The tangent at b between the chords a -> b and b -> c, as catmull_rom_segment
   forms it, then held. */
double held_tangent(double tangent, double a, double b, double c) {
  double before = b - a, after = c - b;
  if (!(before * after > 0)) return 0.0;
  double limit = 3 * std::fmin(std::fabs(before), std::fabs(after));
  if (std::fabs(tangent) > limit) return tangent > 0 ? limit : -limit;
  return tangent;
}

}  // namespace

double monotone_segment(double s, double prev, double p0, double p1, double next) {
  double s2 = s * s;
  double s3 = s2 * s;
  double h00 = 2 * s3 - 3 * s2 + 1;
  double h01 = -2 * s3 + 3 * s2;
  double h10 = s3 - 2 * s2 + s;
  double h11 = s3 - s2;
  double m0 = held_tangent(((p1 - p0) + (p0 - prev)) * 0.5, prev, p0, p1);
  double m1 = held_tangent(((next - p1) + (p1 - p0)) * 0.5, p0, p1, next);
  return p0 * h00 + p1 * h01 + m0 * h10 + m1 * h11;
}
