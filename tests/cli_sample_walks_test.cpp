// The sample walks' feet on the demo's character, played by the plug-in as
// the demo plays them: each foot strikes with its heel, rolls down flat, lifts
// its heel over the ball with the toes flat, and leaves the ground at once
// when the stride clock carries it on, so nothing glides along the ground.
#include <gtest/gtest.h>

#include <cmath>

#include "demo_script.h"
#include "support/cli_session.h"

namespace {

class SampleWalksFeet : public CliSession {};

double ground_move(const kvh::Vec3 &a, const kvh::Vec3 &b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

}  // namespace

TEST_F(SampleWalksFeet, RollOverTheGroundWithoutGliding) {
  run(kalvern::demo_script_text());
  const kalvern::Summary summary = session->summary();
  // Skate by contact (a part within 5 cm of the ground moving 2.5 mm a frame):
  // only the frame a foot leaves the ground or lands on it, now and then.
  EXPECT_LT(summary.measures.skate_share(), 0.05);
  EXPECT_GT(summary.measures.contact_frames, 500u);
  EXPECT_GE(summary.measures.over_ground.value, -0.005);

  const std::vector<kalvern::FrameRecord> &frames = session->trace().frames;
  ASSERT_GT(frames.size(), 200u);
  enum { Heel, Ball, Toe };
  /* A foot part's place, its height over the ground under it. */
  auto part = [&](size_t f, int side, int which) {
    const kalvern::RoleSample &r = *frames[f].walk->role[(side ? kalvern::RoleFootR : kalvern::RoleFootL) + which];
    return kvh::Vec3{r.position[0], r.position[1] - r.ground, r.position[2]};
  };
  for (size_t f = 0; f < frames.size(); ++f)
    for (int role = kalvern::RoleFootL; role <= kalvern::RoleToeR; ++role)
      ASSERT_TRUE(frames[f].walk && frames[f].walk->role[role]) << frames[f].frame;
  auto planted = [&](size_t f, int side) { return frames[f].walk->planted[side]; };
  int glides = 0, flicks = 0, strikes[2] = {0, 0}, heel_offs[2] = {0, 0};
  for (size_t f = 1; f < frames.size(); ++f) {
    for (int side = 0; side < 2; ++side) {
      for (int which : {Heel, Ball, Toe}) {
        kvh::Vec3 before = part(f - 1, side, which), now = part(f, side, which);
        // Below a centimetre and moving: a glide anyone sees.
        if (before[1] < 0.01 && now[1] < 0.01 && ground_move(before, now) > 0.0025) ++glides;
        // A planted foot's ball and toes only ever come down.
        if (which != Heel && planted(f - 1, side) && planted(f, side) && now[1] > before[1] + 1e-4) ++flicks;
      }
      double toe_over_heel = part(f, side, Toe)[1] - part(f, side, Heel)[1];
      if (!planted(f - 1, side) && planted(f, side)) {
        EXPECT_GT(toe_over_heel, 0.01) << "no heel strike at frame " << frames[f].frame;
        ++strikes[side];
      }
      if (planted(f - 1, side) && !planted(f, side)) {
        double heel_over_toe = part(f - 1, side, Heel)[1] - part(f - 1, side, Toe)[1];
        EXPECT_GT(heel_over_toe, 0.01) << "no heel-off before frame " << frames[f].frame;
        ++heel_offs[side];
      }
    }
  }
  EXPECT_EQ(glides, 0);
  EXPECT_EQ(flicks, 0);
  for (int side = 0; side < 2; ++side) {
    EXPECT_GE(strikes[side], 6) << side;
    EXPECT_GE(heel_offs[side], 6) << side;
  }
}
