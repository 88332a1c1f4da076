/* The plug-in's names for the channel selectors and flags of the binary
   interface (kv_channels.h), and the custom channels of its own objects. */
#ifndef AMBLER_CHANNELS_H
#define AMBLER_CHANNELS_H

#include <cstdint>

#include "kv_channels.h"

constexpr int32_t SelectorPosX = KV_SEL_POS_X;
constexpr int32_t SelectorPosY = KV_SEL_POS_Y; /* heights are read from here */
constexpr int32_t SelectorPosZ = KV_SEL_POS_Z;
constexpr int32_t SelectorHeading = KV_SEL_HEADING;
constexpr int32_t SelectorPitch = KV_SEL_PITCH;
constexpr int32_t SelectorBank = KV_SEL_BANK;
constexpr int32_t SelectorScaleX = KV_SEL_SCALE_X;
constexpr int32_t SelectorScaleY = KV_SEL_SCALE_Y;
constexpr int32_t SelectorScaleZ = KV_SEL_SCALE_Z;
constexpr int32_t SelectorProceduralFirst = KV_SEL_PROCEDURAL_FIRST;
constexpr int32_t SelectorProceduralLast = KV_SEL_PROCEDURAL_LAST;
constexpr int32_t SelectorPosition = KV_SEL_POSITION;
constexpr int32_t SelectorRotation = KV_SEL_ROTATION;
constexpr int32_t SelectorMotion = KV_SEL_MOTION;
constexpr int32_t SelectorWorldPosition = KV_SEL_WORLD_POSITION;
constexpr int32_t SliderChannelCount = KV_CUSTOM_CHANNEL_COUNT;
constexpr uint32_t ChannelFlagsSetup = KV_SETUP_FLAG;
constexpr uint32_t ChannelFlagsFrame = KV_FRAME_FLAG;

/* Custom channels of the effect instance object. */
constexpr int32_t SelectorSpeed = 0;
constexpr int32_t SelectorPlaceFoot = 1;
constexpr int32_t SelectorReleaseFoot = 2;

/* Custom channels of the any-object slider "AmblerAnyObjectSlider". */
constexpr int32_t SelectorSliderStartFoot = 0;
constexpr int32_t SelectorSliderReleaseFoot = 1;
constexpr int32_t SelectorSliderWalk = 2;

#endif
