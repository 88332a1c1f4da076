// The walk's numeric helpers, compiled straight into the test: they make no
// host calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "walk/motion_math.cpp"

TEST(WalkMath, ClampTakesTheLowBoundForWhatIsNotANumber) {
  EXPECT_EQ(clamp(1.4, 0, 1), 1);
  EXPECT_EQ(clamp(-0.2, 0, 1), 0);
  EXPECT_EQ(clamp(0.3, 0, 1), 0.3);
  EXPECT_EQ(clamp(std::numeric_limits<double>::quiet_NaN(), 0, 1), 0);
}

TEST(WalkMath, HeadingTowardFollowsEveryDirectionWithItsConstant) {
  const double base = 3.1415926535820002;
  EXPECT_EQ(heading_toward(0, 0, 1), base);
  EXPECT_EQ(heading_toward(1, 0, 0), base + std::atan2(1.0, 0.0));
  // dx/dz just about -4/9, forward and back: once read as heading 0.
  EXPECT_EQ(heading_toward(-0.44444, 5, 1), base + std::atan2(-0.44444, 1.0));
  EXPECT_EQ(heading_toward(0.44444, 0, -1), base + std::atan2(0.44444, -1.0));
  EXPECT_EQ(heading_toward(-0.44446, 0, 1), base + std::atan2(-0.44446, 1.0));
  EXPECT_EQ(heading_toward(0, 0, 0), base); // straight below the point
  EXPECT_EQ(heading_toward(0, 0, -1), base + std::atan2(0.0, -1.0));
}

TEST(WalkMath, CatmullRomRunsFromP0ToP1AtEvenSpeedOnALine) {
  const double prev[3] = {-1, 5, 2}, p0[3] = {0, 1, 0}, p1[3] = {2, 1, 0}, next[3] = {9, -3, 4};
  double out[3];
  catmull_rom_segment(0, prev, p0, p1, next, out);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], p0[i]);
  catmull_rom_segment(1, prev, p0, p1, next, out);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], p1[i]);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {2, 0, 0}, d[3] = {3, 0, 0};
  for (double s : {0.25, 0.5, 0.75}) {
    catmull_rom_segment(s, a, b, c, d, out);
    EXPECT_NEAR(out[0], 1 + s, 1e-15);
  }
}

// A height between two markers never swings past them: flat before a rise
// stays on the floor, flat after it stays on the landing, a peak stays
// between its ends; where nothing needs holding it is the Catmull-Rom value.
TEST(WalkMath, MonotoneSegmentStaysBetweenItsEnds) {
  struct Case {
    double prev, p0, p1, next;
  } held[] = {{0, 0, 0, 0.18}, {0, 0, 0.09, 0.27}, {0.27, 0.36, 0.36, 0.36},
              {0, 0.18, 0.2, 0.1}, {0, 0.01, 0.5, 0.51}, {0.5, 0.2, 0.2, -0.3}};
  for (const Case &c : held) {
    double lo = std::fmin(c.p0, c.p1), hi = std::fmax(c.p0, c.p1);
    for (double s = 0; s <= 1; s += 1.0 / 64) {
      double y = monotone_segment(s, c.prev, c.p0, c.p1, c.next);
      EXPECT_GE(y, lo - 1e-15) << c.prev << " " << c.p0 << " " << c.p1 << " " << c.next << " s " << s;
      EXPECT_LE(y, hi + 1e-15) << c.prev << " " << c.p0 << " " << c.p1 << " " << c.next << " s " << s;
    }
    EXPECT_EQ(monotone_segment(0, c.prev, c.p0, c.p1, c.next), c.p0);
    EXPECT_EQ(monotone_segment(1, c.prev, c.p0, c.p1, c.next), c.p1);
  }
  // An even climb and a level walk keep the Catmull-Rom curve to the bit.
  const double a[3] = {0, 0, 0}, b[3] = {0.3, 0.18, 1}, c[3] = {0.6, 0.36, 2}, d[3] = {0.9, 0.54, 3};
  const double e[3] = {1, 0.7, 0}, f[3] = {2, 0.7, 1}, g[3] = {3, 0.7, 0}, h[3] = {4, 0.7, 2};
  for (double s : {0.1, 0.5, 0.97}) {
    double out[3];
    catmull_rom_segment(s, a, b, c, d, out);
    EXPECT_EQ(monotone_segment(s, a[1], b[1], c[1], d[1]), out[1]);
    catmull_rom_segment(s, e, f, g, h, out);
    EXPECT_EQ(monotone_segment(s, e[1], f[1], g[1], h[1]), out[1]);
  }
}
