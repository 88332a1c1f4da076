// What every motion-capture fuzz target checks of a parsed recording: the
// joint map, the cycle finding and the conversion end without a crash or a
// hang, a refusal always says why, and a converted walk is whole: seventeen
// parts of the same number of keys (a multiple of 24), every value finite,
// a retimed walk's planted feet on the ground.
#ifndef AMBLER_FUZZ_MOCAP_FUZZ_H
#define AMBLER_FUZZ_MOCAP_FUZZ_H

#include <cmath>
#include <cstdlib>
#include <string>

#include "mocap.h"

inline void check_walk(const kalvern::mocap::Walk &walk) {
  namespace mocap = kalvern::mocap;
  if (walk.parts.size() != mocap::kPartCount || walk.keys < 48 || walk.keys % 24 != 0) std::abort();
  for (const kvh::WalkPartKeys &part : walk.parts) {
    if (part.keys.size() != static_cast<size_t>(walk.keys) + 1) std::abort();
    for (const auto &key : part.keys)
      for (double v : key)
        if (!std::isfinite(v)) std::abort();
    for (double v : part.rest)
      if (!std::isfinite(v)) std::abort();
  }
  if (walk.retimed) {
    // The left foot is planted from the half to its release, the right from the end to its release.
    const kvh::WalkPartKeys &left = walk.parts[mocap::kFootL], &right = walk.parts[mocap::kFootR];
    if (left.keys[walk.keys / 2][1] != 0.0 || left.keys[walk.keys / 24][1] != 0.0) std::abort();
    if (right.keys[0][1] != 0.0 || right.keys[walk.keys / 2 + walk.keys / 24][1] != 0.0) std::abort();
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
