// A recorded foot made the walk's: its turn measured from the foot standing
// flat (so a planted foot is level and points along its marker), and the
// ankle's height chosen so that the character's heel, ball and toes clear
// the ground as far as the recorded ones do.
#ifndef KALVERN_MOCAP_FEET_H
#define KALVERN_MOCAP_FEET_H

#include "mocap.h"

namespace kalvern::mocap {

// A foot standing flat in the recorded cycle.
struct FlatFoot {
  kvh::Mat4 ankle{};  // the ankle joint's world rotation
  kvh::Mat4 ball{};   // the toe ball joint's
  kvh::Mat4 facing{}; // a turn about Y onto the way the foot points
  double ball_length = 0; // ankle to ball along the foot, file units
  double tip_length = 0;  // ball to the tip of the toes
  int middle = 0;         // a frame in the middle of its longest flat stance
};

// The foot's flat stance: the mean over the frames of [from, to] where its
// heel and ball both stand, else where it is down, else the rest pose.
FlatFoot flat_foot(const Clip &clip, const FootContacts &foot, int from, int to);

// The foot's turn since standing flat, in the frame of its facing (heading 0
// along the foot, pitch up raises the toes), from the joint's world transform.
kvh::Mat4 turn_from_flat(const FlatFoot &flat, const kvh::Mat4 &now, const kvh::Mat4 &flat_rotation);

// The height of the character's ankle above the ground at a recorded frame:
// the least that keeps its heel (the ankle), ball and toes at least as high
// above the ground as the recording's, given the foot's turn and the toe
// ball's turn against the foot.  0 or more, file units.
double ankle_height(const FlatFoot &flat, const FootContacts &foot, int frame, const kvh::Mat4 &foot_turn,
                    const kvh::Mat4 &ball_turn);

}  // namespace kalvern::mocap

#endif
