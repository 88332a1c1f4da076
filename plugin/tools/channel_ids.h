/* The single-channel selectors the tools read and write. */
#ifndef AMBLER_CHANNEL_IDS_H
#define AMBLER_CHANNEL_IDS_H

#include <cstdint>

constexpr int32_t ChannelPosX = 0;
constexpr int32_t ChannelPosY = 1; /* vertical */
constexpr int32_t ChannelPosZ = 2;
constexpr int32_t ChannelBank = 5; /* last of heading, pitch, bank */
constexpr int32_t ChannelProceduralFirst = 12; /* further channels of "Procedural" objects */
constexpr int32_t ChannelProceduralLast = 18;

#endif
