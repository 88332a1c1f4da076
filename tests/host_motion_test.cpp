// The substitute host's keyed motion, evaluation and motion functions.
#include <cmath>
#include <cstring>
#include <numbers>

#include "support/fake_module.h"

namespace {

constexpr double kPi = std::numbers::pi;

class HostMotion : public FakeModuleTest {
 protected:
  kvh::Vec3 forward(kvh::Obj o) {
    kvh::Mat4 m = host.world_matrix(o);
    return {-m.m[0][2], -m.m[1][2], -m.m[2][2]};
  }
};

// The curve type of a key shapes the segment that ends at it.
TEST_F(HostMotion, CurveTypesShapeTheSegmentEndingAtTheirKey) {
  struct Case {
    int32_t curve;
    double mid;
  };
  for (Case c : {Case{kvh::kCurveLinear, 5.0}, Case{kvh::kCurveStep, 0.0}, Case{kvh::kCurveSpline, 5.0}}) {
    kvh::Obj o = host.create_object("Null", "A");
    host.set_key(o, 10, 0, 10, c.curve);
    EXPECT_NEAR(host.keyed_value(o, 0, 5), c.mid, 1e-12) << c.curve;
    EXPECT_NEAR(host.keyed_value(o, 0, 10), 10, 1e-12) << c.curve;
    if (c.curve == kvh::kCurveStep) {
      EXPECT_EQ(host.keyed_value(o, 0, 9.999), 0);
    }
  }
  // Spline through three keys is smooth at the middle key: no corner.
  kvh::Obj s = host.create_object("Null", "S");
  host.set_key(s, 10, 0, 10);
  host.set_key(s, 20, 0, 0);
  double left = host.keyed_value(s, 0, 10) - host.keyed_value(s, 0, 9.99);
  double right = host.keyed_value(s, 0, 10.01) - host.keyed_value(s, 0, 10);
  EXPECT_NEAR(left, right, 1e-4);
  EXPECT_GT(host.keyed_value(s, 0, 5), 5.0);  // overshoots the chord toward the peak
}

// The spline's slope at a key is the slope between its two neighbouring keys
// (the chord's at the first and last key), on uneven keys where a wrong slope
// shows away from a segment's midpoint: keys 1, 11, 5, 9 at frames 0, 10, 30,
// 40, so the slopes are 1, 4/30, -2/30 and 0.4.  Worked by hand at u = 0.25
// and 0.75 of each segment, with the Hermite weights (27/32, 9/64, 5/32,
// -3/64) and (5/32, 3/64, 27/32, -9/64) of value, tangent, value, tangent;
// e.g. at frame 15, 27/32 x 11 + 9/64 x (4/30 x 20) + 5/32 x 5 + -3/64 x
// (-2/30 x 20) = 10.5.  Then the end behaviours.  Read every way a read
// goes: a channel every key holds and one some key leaves out (each worked
// out by its own code), the keyed motion outside an evaluation, at other
// frames in a row inside evaluations (what such reads keep, and with the call
// log on), and a rotation in the pose a cycle parameter sets.
TEST_F(HostMotion, SplineSlopesComeFromTheNeighbouringKeys) {
  struct Case {
    double frame, value;
    int32_t end;
  };
  const Case inside[] = {{2.5, 3.90625, kvh::kEndHold},  {7.5, 9.71875, kvh::kEndHold},
                         {15, 10.5, kvh::kEndHold},      {25, 6.25, kvh::kEndHold},
                         {32.5, 5.34375, kvh::kEndHold}, {37.5, 7.78125, kvh::kEndHold}};
  const Case ends[] = {{-5, 1, kvh::kEndHold},    {50, 9, kvh::kEndHold},      {-5, 1, kvh::kEndReset},
                       {50, 0, kvh::kEndReset},   {55, 10.5, kvh::kEndRepeat}, {-15, 6.25, kvh::kEndRepeat},
                       {0, 1, kvh::kEndRepeat},   {40, 9, kvh::kEndRepeat}};
  const double keys[][2] = {{0, 1}, {10, 11}, {30, 5}, {40, 9}};
  // Channel 1 of `every` and its rotation (x 1, x 2, x -1) in every key; channel 1 of `some` leaves out a key at 20.
  kvh::Obj every = host.create_object("Null", "Every"), some = host.create_object("Null", "Some");
  for (const auto &k : keys) {
    host.set_key(every, k[0], 1, k[1]);
    for (int c = 0; c < 3; ++c) host.set_key(every, k[0], 3 + c, k[1] * (c == 1 ? 2 : c == 2 ? -1 : 1));
    host.set_key(some, k[0], 1, k[1]);
  }
  const int32_t left_out = host.set_key(some, 20, 1, 100);
  host.set_key_inclusion(some, left_out, ~(1 << 1));

  for (kvh::Obj o : {every, some}) {
    for (const Case &c : inside) EXPECT_NEAR(host.keyed_value(o, 1, c.frame), c.value, 1e-12) << c.frame;
    for (const Case &c : ends) {
      host.set_channel_end(o, 1, c.end);
      EXPECT_NEAR(host.keyed_value(o, 1, c.frame), c.value, 1e-12) << c.frame << " end " << c.end;
    }
    host.set_channel_end(o, 1, kvh::kEndHold);
  }

  // Inside evaluations: at frame 20 twice, then at 3 twice (what the reads at
  // other frames kept answers from the second time on, frame 3 among them
  // until it is the frame being evaluated; the last time with the call log
  // on); the pose at the frame being evaluated is set apart from the keys.
  auto get = fn<kvfn_fxChannelsGet>("fxChannelsGet", 0x4);
  auto set = fn<kvfn_fxChannelsSet>("fxChannelsSet", 0x4);
  auto cycle = fn<kvfn_CycleParam>("CycleParam", 0x10000);
  host.create_instance();
  const struct {
    double frame;
    bool log;
  } runs[] = {{20, false}, {20, false}, {3, false}, {3, true}};
  for (const auto &run : runs) {
    host.set_call_log(run.log);
    std::vector<double> read;
    handler() = [&](void *, kv_obj, int32_t, uint64_t) {
      double v[3];
      const double posed = 42;
      for (kvh::Obj o : {every, some}) {
        set(o, 1, &posed, 0);
        for (double f = 1; f < 40; f += 0.5) { /* frames in a row through every segment */
          get(o, 1, f, v, 0);
          read.push_back(v[0]);
        }
      }
      for (const Case &c : inside) {
        cycle(every, kvh::kSelMotion, c.frame / 40);
        get(every, kvh::kSelRotation, run.frame, v, 0);
        read.insert(read.end(), v, v + 3);
      }
      return 0;
    };
    host.evaluate(run.frame);
    handler() = nullptr;
    size_t at = 0;
    for (kvh::Obj o : {every, some})
      for (double f = 1; f < 40; f += 0.5) {
        const double expected = f == run.frame ? 42 : host.keyed_value(o, 1, f);
        EXPECT_EQ(read.at(at++), expected) << "frame " << f << " in the evaluation of " << run.frame
                                           << (run.log ? " with the call log" : "");
      }
    for (const Case &c : inside) {
      EXPECT_NEAR(read.at(at++), c.value, 1e-12) << c.frame;
      EXPECT_NEAR(read.at(at++), 2 * c.value, 1e-12) << c.frame;
      EXPECT_NEAR(read.at(at++), -c.value, 1e-12) << c.frame;
    }
  }
  host.set_call_log(false);
}

// End behaviours outside the keyed range, and CycleParam through them.
TEST_F(HostMotion, EndBehavioursAndCycleParam) {
  kvh::Obj o = host.create_object("Null", "Cyc");
  host.set_key(o, 0, 1, 0, kvh::kCurveLinear);
  host.set_key(o, 20, 1, 4, kvh::kCurveLinear);
  EXPECT_EQ(host.keyed_value(o, 1, 30), 4);  // hold
  host.set_channel_end(o, 1, kvh::kEndReset);
  EXPECT_EQ(host.keyed_value(o, 1, 30), 0);
  host.set_channel_end(o, 1, kvh::kEndRepeat);
  EXPECT_NEAR(host.keyed_value(o, 1, 25), 1, 1e-12);
  EXPECT_NEAR(host.keyed_value(o, 1, -5), 3, 1e-12);

  auto cycle = fn<kvfn_CycleParam>("CycleParam", 0x10000);
  host.evaluate(3);
  cycle(o, 1, 0.5);
  EXPECT_NEAR(host.evaluated(o, 1), 2, 1e-12);
  cycle(o, 1, 1.25);  // past the last key, wrapped by repeat
  EXPECT_NEAR(host.evaluated(o, 1), 1, 1e-12);
  host.set_channel_end(o, 1, kvh::kEndHold);
  cycle(o, kvh::kSelMotion, 1.25);
  EXPECT_NEAR(host.evaluated(o, 1), 4, 1e-12);
  EXPECT_EQ(host.cycle_value(o), 1.25); // the last value passed is kept, even one it cannot use
  cycle(o, 1, NAN);
  EXPECT_TRUE(std::isnan(host.cycle_value(o).value_or(0)));
  EXPECT_NEAR(host.evaluated(o, 1), 4, 1e-12);
  // Nothing lasts into the next evaluation.
  host.evaluate(10);
  EXPECT_NEAR(host.evaluated(o, 1), 2, 1e-12);
  EXPECT_FALSE(host.cycle_value(o).has_value());
}

// Objects keyed alike share one packed copy of their keys: each still reads its
// own keys, through a change to the other's and after the other is gone.  A
// channel that holds one value in every key keeps it between them, whichever
// way it is read.
TEST_F(HostMotion, ObjectsKeyedAlikeReadTheirOwnKeys) {
  auto cycle = fn<kvfn_CycleParam>("CycleParam", 0x10000);
  auto keyed = [&](const char *name) {
    kvh::Obj o = host.create_object("Null", name);
    for (double f : {0.0, 10.0, 20.0}) {
      host.set_key(o, f, 0, 3);
      host.set_key(o, f, 1, f == 10 ? 4 : f / 10);
    }
    return o;
  };
  kvh::Obj a = keyed("A"), b = keyed("B");
  const double a1 = host.keyed_value(a, 1, 5);
  EXPECT_GT(a1, 0.5);
  EXPECT_EQ(host.keyed_value(b, 1, 5), a1);
  EXPECT_NEAR(host.keyed_value(a, 0, 5), 3, 1e-12);
  EXPECT_NEAR(host.keyed_value(a, 6, 5), 1, 1e-12);  // scale, 1 in every key
  host.evaluate(1);
  cycle(a, kvh::kSelMotion, 0.25);  // frame 5 of the keys, every channel at once
  EXPECT_EQ(host.evaluated(a, 1), a1);
  EXPECT_NEAR(host.evaluated(a, 0), 3, 1e-12);

  host.set_key_value(b, 1, 0, 7);  // B's key at frame 10
  EXPECT_EQ(host.keyed_value(b, 0, 10), 7);
  EXPECT_GT(host.keyed_value(b, 0, 5), 3.5);
  EXPECT_EQ(host.keyed_value(a, 0, 10), 3);
  EXPECT_NEAR(host.keyed_value(a, 0, 5), 3, 1e-12);
  EXPECT_EQ(host.keyed_value(a, 1, 5), a1);
  host.delete_object(b);
  EXPECT_EQ(host.keyed_value(a, 1, 5), a1);
  EXPECT_EQ(host.keyed_value(a, 0, 10), 3);
  kvh::Obj c = keyed("C");  // keyed as A again after B's change and deletion
  EXPECT_EQ(host.keyed_value(c, 1, 5), a1);
  EXPECT_EQ(host.keyed_value(c, 1, 15), host.keyed_value(a, 1, 15));
}

// Y up, heading 0 faces -Z, heading turns right-handed about +Y, world includes parents.
TEST_F(HostMotion, WorldTransformAndHeadingConvention) {
  kvh::Obj p = host.create_object("Null", "P");
  host.set_static(p, 0, 5);
  host.set_static(p, 3, kPi / 2);
  kvh::Obj c = host.create_object("Null", "C");
  host.set_parent(c, p);
  host.set_static(c, 2, -1);  // one unit ahead of the parent
  host.evaluate(0);
  kvh::Vec3 f = forward(p);
  EXPECT_NEAR(f[0], -1, 1e-12);
  EXPECT_NEAR(f[2], 0, 1e-12);
  kvh::Vec3 w = host.world_position(c);
  EXPECT_NEAR(w[0], 4, 1e-12);
  EXPECT_NEAR(w[1], 0, 1e-12);
  EXPECT_NEAR(w[2], 0, 1e-12);
  // Selector 43 reports the same at another frame through the keyed motion.
  double world[3];
  auto get = fn<kvfn_fxChannelsGet>("fxChannelsGet", 0x4);
  ASSERT_EQ(get(c, kvh::kSelWorld, 7.0, world, 0), 1);
  EXPECT_NEAR(world[0], 4, 1e-12);
  // Heading pi faces +Z, the direction the module's heading-toward formula gives for +Z.
  host.set_static(p, 3, kPi);
  host.evaluate(0);
  EXPECT_NEAR(forward(p)[2], 1, 1e-12);
}

// A world read at another frame leaves the evaluated worlds as they were:
// a still child under a moving parent, read in either order, and its own child.
TEST_F(HostMotion, KeyedWorldReadsLeaveTheEvaluatedWorlds) {
  kvh::Obj p = host.create_object("Null", "P");
  host.set_key(p, 0, 0, 0);
  host.set_key(p, 10, 0, 10); /* the parent moves along X */
  kvh::Obj c = host.create_object("Null", "C");
  host.set_parent(c, p);
  host.set_static(c, 2, -1); /* the child stands still, one unit ahead */
  kvh::Obj g = host.create_object("Null", "G");
  host.set_parent(g, c);
  host.set_static(g, 1, 2);
  host.evaluate(5);
  const kvh::Vec3 child = host.world_position(c), grandchild = host.world_position(g);
  EXPECT_NEAR(child[0], 5, 1e-12);
  EXPECT_NEAR(grandchild[0], 5, 1e-12);
  for (double other : {0.0, 10.0}) {
    EXPECT_NEAR(host.keyed_world_position(c, other)[0], other, 1e-12);
    EXPECT_EQ(host.world_position(c), child) << "after reading the child at " << other;
    EXPECT_NEAR(host.keyed_world_position(g, other)[0], other, 1e-12);
    EXPECT_EQ(host.world_position(g), grandchild) << "after reading the grandchild at " << other;
  }
}

// MoveTo and Align match the target's world pose below a rotated, scaled parent.
TEST_F(HostMotion, MoveToAndAlignThroughRotatedParents) {
  kvh::Obj parent = host.create_object("Null", "Parent");
  const double pv[9] = {1, 2, 3, 0.7, 0.2, -0.3, 2, 2, 2};
  for (int i = 0; i < 9; ++i) host.set_static(parent, i, pv[i]);
  kvh::Obj foot = host.create_object("Null", "Foot");
  host.set_parent(foot, parent);
  kvh::Obj tp = host.create_object("Null", "TargetParent");
  host.set_static(tp, 3, -1.1);
  host.set_static(tp, 2, 4);
  kvh::Obj target = host.create_object("Null", "Target");
  host.set_parent(target, tp);
  const double tv[6] = {3, -1, 2, 0.4, -0.5, 0.9};
  for (int i = 0; i < 6; ++i) host.set_static(target, i, tv[i]);

  host.evaluate(0);
  auto move = fn<kvfn_MoveTo>("MoveTo", 0x10000);
  auto align = fn<kvfn_Align>("Align", 0x10000);
  ASSERT_EQ(move(foot, target, 1), 1);
  ASSERT_EQ(align(foot, target, 1), 1);
  kvh::Vec3 a = host.world_position(foot), b = host.world_position(target);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-9);
  kvh::Mat4 fm = host.world_matrix(foot), tm = host.world_matrix(target);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fm.m[i][j] / 2, tm.m[i][j], 1e-9);  // parent scale 2

  auto rel = fn<kvfn_RelativeTo>("RelativeTo", 0x10000);
  host.set_static(target, 0, 3);
  EXPECT_NEAR(rel(tp, target, 0), 3, 1e-9);
  EXPECT_NEAR(rel(tp, target, 2), 2, 1e-9);
}

// KeyFader: w x own keyed pose + (1 - w) x the evaluation's pose; the weight is kept for the evaluation.
TEST_F(HostMotion, KeyFaderBlendsOwnMotionWithTheEvaluation) {
  kvh::Obj o = host.create_object("Null", "F");
  host.set_key(o, 0, 0, 10);
  host.evaluate(0);
  auto set = fn<kvfn_fxChannelsSet>("fxChannelsSet", 0x4);
  auto fade = fn<kvfn_KeyFader>("KeyFader", 0x10000);
  double zero = 0;
  set(o, 0, &zero, 0);
  EXPECT_EQ(host.evaluated(o, 0), 0);
  fade(o, 0, 0, kvh::kSelMotion, 0.25);
  EXPECT_NEAR(host.evaluated(o, 0), 2.5, 1e-12);
  EXPECT_EQ(host.fade_weight(o), 0.25);
  EXPECT_EQ(host.static_value(o, 0), 0);  // flag 0 left the setup pose alone
  host.evaluate(1);
  EXPECT_EQ(host.evaluated(o, 0), 10);
  EXPECT_FALSE(host.fade_weight(o).has_value());
}

// Flag 0x80000000 changes the static value and a frame-0-only object's key 0; Blend mode 1 adds.
TEST_F(HostMotion, SetupFlagAndBlend) {
  kvh::Obj o = host.create_object("Null", "N");
  auto set = fn<kvfn_fxChannelsSet>("fxChannelsSet", 0x4);
  auto blend = fn<kvfn_fxChannelsBlend>("fxChannelsBlend", 0x4);
  auto get = fn<kvfn_fxChannelsGet>("fxChannelsGet", 0x4);
  const double v[3] = {1, 2, 3};
  set(o, kvh::kSelPosition, v, kvh::kSetupFlag);
  EXPECT_EQ(host.static_value(o, 2), 3);
  EXPECT_EQ(host.key_value(o, 0, 2), 3);
  host.evaluate(5);
  blend(o, kvh::kSelPosition, v, 1, 0);
  EXPECT_EQ(host.evaluated(o, 1), 4);
  double out[3];
  get(o, kvh::kSelPosition, 5.0, out, 0);  // outside an evaluation: the keyed motion
  EXPECT_EQ(out[1], 2);
  host.evaluate(5);
  EXPECT_EQ(host.evaluated(o, 1), 2);
}

// Inside an evaluation the frequent reads and writes take short paths while
// the call log is off.  The same calls with the log on (every call in full)
// answer the same bits: reads before and after writes, a still child's world
// before and after its parent moves, additions on a first touch, a cycle
// parameter and the pose it sets.
TEST_F(HostMotion, ShortPathsAnswerAsTheFullCalls) {
  auto get = fn<kvfn_fxChannelsGet>("fxChannelsGet", 0x4);
  auto set = fn<kvfn_fxChannelsSet>("fxChannelsSet", 0x4);
  auto blend = fn<kvfn_fxChannelsBlend>("fxChannelsBlend", 0x4);
  auto cycle = fn<kvfn_CycleParam>("CycleParam", 0x10000);
  auto calc = fn<kvfn_fxFrameCalcGet>("fxFrameCalcGet", 0x4000);
  kvh::Obj p = host.create_object("Null", "P");
  host.set_static(p, 0, 2);
  kvh::Obj c = host.create_object("Null", "C"); /* still, under a still parent */
  host.set_parent(c, p);
  host.set_static(c, 2, -1);
  host.set_static(c, 3, 0.5);
  kvh::Obj b = host.create_object("Null", "B"); /* still, its pose first touched by additions */
  host.set_static(b, 4, 0.2);
  host.set_static(b, 0, 1);
  kvh::Obj cyc = host.create_object("Null", "Cycle"); /* keyed in six channels */
  for (int k = 0; k <= 4; ++k)
    for (int ch = 0; ch < 6; ++ch) host.set_key(cyc, k * 6.0, ch, 0.1 * (ch + 1) * (k % 2) + 0.01 * k);
  host.create_instance();
  std::vector<double> seen;
  handler() = [&](void *, kv_obj, int32_t, uint64_t) {
    const double t = calc();
    double v[3];
    auto note = [&](int32_t r, int n) {
      seen.push_back(r);
      for (int i = 0; i < n; ++i) seen.push_back(v[i]);
    };
    note(get(c, 2, t, v, 0), 1);                 /* a still object before its pose begins */
    note(get(c, kvh::kSelRotation, t, v, 0), 3);
    note(get(c, kvh::kSelWorld, t, v, 0), 3);    /* caches p's world and c's */
    note(get(c, kvh::kSelWorld, t, v, 0), 3);    /* the cached world */
    const double moved[3] = {7, 1, 0};
    set(p, kvh::kSelPosition, moved, 0);         /* drops both cached worlds */
    note(get(c, kvh::kSelWorld, t, v, 0), 3);
    note(get(p, kvh::kSelWorld, t, v, 0), 3);
    note(get(c, kvh::kSelWorld, t, v, 0), 3);    /* the parent cached again, under a new world */
    const double add[3] = {0.25, 0.5, 0.75};
    note(blend(b, kvh::kSelRotation, add, 1, 0), 0); /* onto its one key: the first touch */
    note(blend(b, kvh::kSelRotation, add, 1, 0), 0);
    note(get(b, kvh::kSelRotation, t, v, 0), 3);
    note(get(b, kvh::kSelWorld, t, v, 0), 3);
    note(blend(b, kvh::kSelRotation, add, 1, 0), 0); /* its world cached */
    note(get(b, kvh::kSelWorld, t, v, 0), 3);
    note(blend(c, kvh::kSelRotation, add, 1, 0), 0);
    note(get(c, kvh::kSelRotation, t, v, 0), 3);
    note(cycle(cyc, kvh::kSelMotion, 0.3), 0);   /* inside its keys */
    note(get(cyc, kvh::kSelRotation, t, v, 0), 3);
    note(get(cyc, kvh::kSelPosition, t, v, 0), 3);
    note(get(cyc, 4, t, v, 0), 1);
    note(get(cyc, 4, 7.0, v, 0), 1);             /* the keyed motion at another frame */
    note(cycle(cyc, 2, 0.6), 0);                 /* one channel, at another parameter */
    note(get(cyc, 2, t, v, 0), 1);
    note(get(cyc, kvh::kSelPosition, t, v, 0), 3); /* two channels at 0.3, one at 0.6 */
    note(get(cyc, kvh::kSelPosition, 13.5, v, 0), 3);
    note(cycle(cyc, kvh::kSelMotion, 1.5), 0);   /* beyond its last key */
    note(get(cyc, kvh::kSelRotation, t, v, 0), 3);
    note(blend(cyc, kvh::kSelPosition, add, 0, 0), 0);
    note(get(cyc, kvh::kSelPosition, t, v, 0), 3);
    return 0;
  };
  std::vector<double> runs[2];
  for (bool log : {false, true}) {
    host.set_call_log(log);
    for (double frame : {3.0, 3.0, 10.0}) host.evaluate(frame);
    runs[log].swap(seen);
  }
  handler() = nullptr;
  host.set_call_log(false);
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i)
    EXPECT_EQ(std::memcmp(&runs[0][i], &runs[1][i], sizeof(double)), 0) << "value " << i << ": " << runs[0][i]
                                                                          << " with the log off, " << runs[1][i]
                                                                          << " with it on";
  EXPECT_NEAR(runs[0][1], -1, 1e-12); /* c's z */
  EXPECT_NEAR(runs[0][7], 2, 1e-12);  /* c's world x, under p at x 2 */
  EXPECT_NEAR(runs[0][15], 7, 1e-12); /* and once p has moved to x 7 */
}

}  // namespace
