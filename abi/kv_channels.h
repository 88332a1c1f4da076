/* Channel selectors and flags: the numbers every channel, key and motion
   call passes to the host to name one channel or a group of channels, and
   the flag that says which pose the call reads or changes.  All values are
   doubles.  Y is the vertical axis; rotations are in radians. */
#ifndef KV_CHANNELS_H
#define KV_CHANNELS_H

/* Single channels of any object: one value each. */
#define KV_SEL_POS_X 0
#define KV_SEL_POS_Y 1
#define KV_SEL_POS_Z 2
#define KV_SEL_HEADING 3 /* turn about the vertical axis */
#define KV_SEL_PITCH 4
#define KV_SEL_BANK 5
#define KV_SEL_SCALE_X 6
#define KV_SEL_SCALE_Y 7
#define KV_SEL_SCALE_Z 8

/* Further channels of "Procedural" objects. */
#define KV_SEL_PROCEDURAL_FIRST 12
#define KV_SEL_PROCEDURAL_LAST 18

/* Groups of channels. */
#define KV_SEL_POSITION 35       /* X, Y, Z: three values */
#define KV_SEL_ROTATION 36       /* heading, pitch, bank: three values */
#define KV_SEL_MOTION 39         /* the whole motion; CycleParam and KeyFader only */
#define KV_SEL_WORLD_POSITION 43 /* world-space X, Y, Z; read only */

/* Sliders and effect instances carry custom channels 0 to 11, made with
   fxChannelSetup. */
#define KV_CUSTOM_CHANNEL_COUNT 12

/* Flags of the channel calls: the setup pose rather than the evaluation
   under way, or the evaluation under way. */
#define KV_SETUP_FLAG 0x80000000u
#define KV_FRAME_FLAG 0u

#endif
