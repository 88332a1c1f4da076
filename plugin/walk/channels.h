/* Channel selectors: the numbers every channel, key and motion call passes to
   the host to name one channel or a group of channels.  All values are
   doubles.  Y is the vertical axis; rotations are in radians. */
#ifndef AMBLER_CHANNELS_H
#define AMBLER_CHANNELS_H

#include <cstdint>

/* Single channels of any object: one value each. */
constexpr int32_t SelectorPosX = 0;
constexpr int32_t SelectorPosY = 1; /* heights are read from here */
constexpr int32_t SelectorPosZ = 2;
constexpr int32_t SelectorHeading = 3; /* turn about the vertical axis */
constexpr int32_t SelectorPitch = 4;
constexpr int32_t SelectorBank = 5;
constexpr int32_t SelectorScaleX = 6;
constexpr int32_t SelectorScaleY = 7;
constexpr int32_t SelectorScaleZ = 8;

/* Further channels of "Procedural" objects. */
constexpr int32_t SelectorProceduralFirst = 12;
constexpr int32_t SelectorProceduralLast = 18;

/* Groups of channels. */
constexpr int32_t SelectorPosition = 35;      /* X, Y, Z: three values */
constexpr int32_t SelectorRotation = 36;      /* heading, pitch, bank: three values */
constexpr int32_t SelectorMotion = 39;        /* the whole motion; CycleParam and KeyFader only */
constexpr int32_t SelectorWorldPosition = 43; /* world-space X, Y, Z; read only */

/* Sliders and effect instances carry custom channels 0 to 11. */
constexpr int32_t SliderChannelCount = 12;

/* Custom channels of the effect instance object. */
constexpr int32_t SelectorSpeed = 0;
constexpr int32_t SelectorPlaceFoot = 1;
constexpr int32_t SelectorReleaseFoot = 2;

/* Custom channels of the any-object slider "AmblerAnyObjectSlider". */
constexpr int32_t SelectorSliderStartFoot = 0;
constexpr int32_t SelectorSliderReleaseFoot = 1;
constexpr int32_t SelectorSliderWalk = 2;

/* Flags of the channel calls: the setup pose, or the evaluation under way. */
constexpr uint32_t ChannelFlagsSetup = 0x80000000u;
constexpr uint32_t ChannelFlagsFrame = 0;

#endif
