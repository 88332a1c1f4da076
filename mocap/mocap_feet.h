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

// A foot shaped to the stride clock (mocap_stride_feet.cpp).  Lengths in the
// walk's metres.
struct FootShape {
  double ball = 0, tip = 0; // the toe ball ahead of the foot's point, the toes' tip ahead of the ball
  double heel = 0;          // the heel behind the foot's point
  double clearance = 0;     // how high every part of a swinging foot stays
  double creep = 0;         // how far a planted foot's ball may creep along the ground per cycle as it rolls
};

// The clock carries a released foot at full pace from its first frame: it
// rises to its clearance over this share of the cycle, and drops from it onto
// its heel over this share before the landing.
constexpr double kFootPop = 0.01;
constexpr double kFootDrop = 0.01;

// One part's channels at the walk's keys 0..keys (the last the same as the first).
using FootChannels = std::array<std::vector<double>, 6>;

// A key of the foot between the whole keys: its frame and its six values.
struct FootKey {
  double frame = 0;
  std::array<double, 6> values{};
};

// Shapes one foot (side 0 left, 1 right), retimed to the clock, to it: while
// the clock holds it planted it strikes on its heel, rolls down flat and
// lifts its heel over the ball with the toes flat, its lowest part on the
// ground and its turns no quicker than `creep` lets the ball move; when the
// clock releases it, it rises clear at once and keeps the clearance in its
// swing, its recorded swing raised as one, and drops onto its heel just
// before the landing.  The foot's height and turns, the toe ball's and the IK
// toe's are rewritten; the keys the foot needs between the whole keys (its
// lift and its drop) are returned.  Keys a multiple of 24.
std::vector<FootKey> fit_foot_to_clock(int side, int keys, const FootShape &shape, FootChannels &foot,
                                       FootChannels &ball, FootChannels &ik_toe);

}  // namespace kalvern::mocap

#endif
