// Creating and destroying instances: the record's defaults, the custom
// channels and their links, and the release of the shared lists.
#include <gtest/gtest.h>

#include <string>

#include "data/effect_data.h"
#include "kvhost.h"
#include "support/plugin_fixture.h"

namespace {

// Follows an instance from creation to destruction: what its record holds at the start, how keyed
// channels reach it during evaluation, and what is left afterwards. The tests read the record
// through the host's type data and let evaluate() carry channel values into the fields. The host's
// call log and link count show what the plugin asked for, so the log must be on before the action
// it should capture.
class InstanceRecord : public PluginTest {
 protected:
  // The pointer leads to the live record, not to a copy: taken once, it shows the values of each
  // later evaluate(). It must not be used after destroy_instance(), when the host returns null
  // instead.
  const EffectData *record(kvh::Obj instance) {
    return static_cast<const EffectData *>(host.type_data(instance));
  }
};

TEST_F(InstanceRecord, NewInstanceHasTheDefaults) {
  host.set_call_log(true);
  kvh::Obj instance = host.create_instance();
  const EffectData *r = record(instance);
  ASSERT_NE(r, nullptr);

  EXPECT_EQ(r->Direction, 1);
  EXPECT_EQ(r->LowMulti, 3.0f);
  EXPECT_EQ(r->StepWidth, 1.0f);
  EXPECT_EQ(r->StepAmount, 0);
  EXPECT_EQ(r->Walks, 1);
  EXPECT_EQ(r->CycleStep, 2);
  EXPECT_EQ(r->StrideLength, 0.7f);
  EXPECT_EQ(r->ParentSteps, 1);
  EXPECT_EQ(r->Speed, 0.5);
  EXPECT_EQ(r->Sfoot, 0.5);
  EXPECT_EQ(r->Rfoot, 0.6);
  EXPECT_EQ(r->ATFrames, 24);
  EXPECT_EQ(r->AutoTiming, 0);
  const kvh::Obj objects[] = {r->Master, r->COG, r->FootL, r->BallL, r->ToeL, r->FootR, r->BallR,
                              r->ToeR, r->Footsteps, r->Hip, r->Chest, r->UpperArmLeft,
                              r->LowerArmLeft, r->HandLeft, r->UpperArmRight, r->LowerArmRight,
                              r->HandRight, r->IKToeLeft, r->IKToeRight, r->WalksSlider,
                              r->COGProxy, r->FootLeftProxy, r->IKToeRightProxy};
  for (kvh::Obj o : objects) EXPECT_EQ(o, 0);

  EXPECT_EQ(host.channel_name(instance, 0), "Speed");
  EXPECT_EQ(host.channel_name(instance, 1), "PlaceFoot");
  EXPECT_EQ(host.channel_name(instance, 2), "ReleaseFoot");
  EXPECT_EQ(host.data_link_count(), 3);

  const auto setups = host.calls_named("fxChannelSetup");
  ASSERT_EQ(setups.size(), 3u);
  EXPECT_EQ(setups[0].args, std::to_string(instance) + ", \"Speed\", 0, 0, 0.5, 0, 0, 0");
  EXPECT_EQ(setups[1].args, std::to_string(instance) + ", \"PlaceFoot\", 1, 4, 0.5, 0, 0, 0");
  // The log prints 0.6 with 17 significant digits; 0.5 is exact in binary and stays short.
  EXPECT_EQ(setups[2].args, std::to_string(instance) + ", \"ReleaseFoot\", 2, 4, 0.59999999999999998, 0, 0, 0");
  const auto options = host.calls_named("fxChannelOptionsSet");
  ASSERT_EQ(options.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(options[i].args, std::to_string(instance) + ", " + std::to_string(3 + i) + ", 2");
  EXPECT_TRUE(host.unexpected_calls().empty());
}

TEST_F(InstanceRecord, AnimatedChannelsReachTheLinkedFields) {
  kvh::Obj instance = host.create_instance();
  const EffectData *r = record(instance);
  ASSERT_NE(r, nullptr);
  // Arguments are instance, frame, channel, value. Channel 1 feeds Sfoot and channel 0 feeds
  // Speed; channel 2 gets no key, so Rfoot stays at 0.6.
  host.set_key(instance, 0, 1, 0.5);
  host.set_key(instance, 10, 1, 0.9, kvh::kCurveLinear);
  host.set_key(instance, 0, 0, 0.5);
  host.set_key(instance, 10, 0, 0.25, kvh::kCurveLinear);

  host.evaluate(10);
  EXPECT_DOUBLE_EQ(r->Sfoot, 0.9);
  EXPECT_DOUBLE_EQ(r->Speed, 0.25);
  EXPECT_DOUBLE_EQ(r->Rfoot, 0.6);
  host.evaluate(5);
  // Halfway between the keys: 0.5 + (0.9 - 0.5) * 5 / 10 = 0.7, with room for rounding in the last
  // digits.
  EXPECT_NEAR(r->Sfoot, 0.7, 1e-12);
}

TEST_F(InstanceRecord, DestroyReleasesOnceAndLeavesOthersUsable) {
  kvh::Obj a = host.create_instance();
  kvh::Obj b = host.create_instance();
  ASSERT_NE(record(a), nullptr);
  ASSERT_NE(record(b), nullptr);
  host.evaluate(3);

  EXPECT_EQ(host.destroy_instance(a), 0);
  EXPECT_EQ(host.type_data(a), nullptr);
  // The three links that remain belong to b, one for each of its named channels.
  EXPECT_EQ(host.data_link_count(), 3);
  // The shared lists are gone with a; b evaluates and is destroyed without
  // releasing anything twice (the sanitizer run would tell).
  EXPECT_EQ(host.evaluate(4), 0);
  EXPECT_EQ(host.destroy_instance(b), 0);
  EXPECT_EQ(host.data_link_count(), 0);
  EXPECT_TRUE(host.unexpected_calls().empty());
}

TEST_F(InstanceRecord, EachInstanceKeepsItsOwnRecord) {
  kvh::Obj a = host.create_instance();
  kvh::Obj b = host.create_instance();
  EXPECT_NE(record(a), record(b));
  // Only a has a key, so b must still show its default after the same evaluation.
  host.set_key(a, 0, 0, 0.8);
  host.evaluate(0);
  EXPECT_DOUBLE_EQ(record(a)->Speed, 0.8);
  EXPECT_DOUBLE_EQ(record(b)->Speed, 0.5);
}

}  // namespace
