// What every motion-capture fuzz target checks of a parsed recording: the
// joint map, the cycle finding and the conversion end without a crash or a
// hang, a refusal always says why, and a converted walk is whole: seventeen
// parts keyed at every one of its keys (a multiple of 24; the feet between
// them too, in order), every value finite, a retimed walk's planted feet
// never below the ground.
#ifndef AMBLER_FUZZ_MOCAP_FUZZ_H
#define AMBLER_FUZZ_MOCAP_FUZZ_H

#include <cmath>
#include <cstdlib>
#include <string>

#include "mocap.h"

inline void check_walk(const kalvern::mocap::Walk &walk) {
  namespace mocap = kalvern::mocap;
  if (walk.parts.size() != mocap::kPartCount || walk.keys < 48 || walk.keys % 24 != 0) std::abort();
  // The value of a part's channel at a whole key (the feet have keys between them too).
  auto at_key = [&](const kvh::WalkPartKeys &part, int k, int c) {
    if (part.frames.empty()) return part.keys[static_cast<size_t>(k)][c];
    for (size_t i = 0; i < part.frames.size(); ++i)
      if (part.frames[i] == k) return part.keys[i][c];
    std::abort();
  };
  for (const kvh::WalkPartKeys &part : walk.parts) {
    if (part.frames.empty() && part.keys.size() != static_cast<size_t>(walk.keys) + 1) std::abort();
    if (!part.frames.empty()) {
      if (part.frames.size() != part.keys.size() || part.frames.front() != 0 || part.frames.back() != walk.keys) std::abort();
      for (size_t i = 1; i < part.frames.size(); ++i)
        if (!(part.frames[i] > part.frames[i - 1])) std::abort();
    }
    for (const auto &key : part.keys)
      for (double v : key)
        if (!std::isfinite(v)) std::abort();
    for (double v : part.rest)
      if (!std::isfinite(v)) std::abort();
    for (int k = 0; k <= walk.keys; ++k) (void)at_key(part, k, 0);
  }
  if (walk.retimed) {
    // The left foot is planted from the half to its release, the right from the end to its
    // release: never below the ground (its heel may rise over the ball).
    const kvh::WalkPartKeys &left = walk.parts[mocap::kFootL], &right = walk.parts[mocap::kFootR];
    for (int k : {walk.keys / 2, walk.keys / 24})
      if (!(at_key(left, k, 1) >= 0)) std::abort();
    for (int k : {0, walk.keys / 2 + walk.keys / 24})
      if (!(at_key(right, k, 1) >= 0)) std::abort();
  }
}

// Maps the clip by a preset, else by its first joints, then finds a cycle and
// converts it, and converts the whole clip as a given cycle too.
inline void convert_and_check(const kalvern::mocap::Clip &clip) {
  namespace mocap = kalvern::mocap;
  std::string error;
  if (!mocap::clip_is_sound(clip, &error)) {
    if (error.empty()) std::abort();
    return;
  }
  std::optional<mocap::JointMap> map = mocap::map_joints(clip, "", "", &error);
  if (!map && clip.joints.size() >= 5) {
    static const char *const keys[] = {"root", "foot_l", "ball_l", "foot_r", "ball_r"};
    std::string text;
    for (int i = 0; i < 5; ++i) text += std::string(keys[i]) + " = " + clip.joints[i] + "\n";
    map = mocap::map_joints(clip, "fuzz.map", text, &error);
  }
  if (!map) {
    if (error.empty()) std::abort();
    return;
  }
  std::optional<mocap::Cycle> cycle = mocap::find_cycle(clip, *map, &error);
  if (cycle) {
    if (cycle->from < 0 || cycle->to >= static_cast<int>(clip.world.size()) || cycle->to <= cycle->from) std::abort();
    std::optional<mocap::Walk> walk = mocap::convert(clip, *map, *cycle, 24, &error);
    if (walk) check_walk(*walk);
    else if (error.empty()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  if (clip.world.size() >= 3) {
    std::optional<mocap::Walk> whole =
        mocap::convert(clip, *map, mocap::Cycle{0, static_cast<int>(clip.world.size()) - 1}, 30, &error);
    if (whole) check_walk(*whole);
    else if (error.empty()) std::abort();
  }
}

#endif
