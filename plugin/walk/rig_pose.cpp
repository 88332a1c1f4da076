/*
 * Carries a pose from the walks' proxies through a RigPose, as a weighted sum, onto the rig's own
 * objects. The order matters: rig_pose_read overwrites the whole pose, rig_pose_scale then applies
 * the first walk's weight, and only after that may rig_pose_add bring in further walks, each with
 * its own weight. Foot scaling works on the finished mix, and rig_pose_apply comes last. The pose
 * belongs to the caller; nothing is kept here between calls.
 */
#include "rig_pose.h"

#include "../frame/host_api.h"
#include "channels.h"
#include "finite_input.h"

namespace {

// Values are zeroed before the host call and non-finite ones become 0 after it, so one bad channel
// cannot spread through the weighted sums. The count has to match what the selector delivers: 3
// for a group, 1 for a single channel.
void read_channels(kv_obj object, int32_t selector, double *values, int count) {
  for (int i = 0; i < count; ++i) values[i] = 0.0;
  HostApi.fxChannelsGet(object, selector, HostApi.fxFrameCalcGet(), values, ChannelFlagsFrame);
  finite_values_or(values, count, 0.0);
}

double read_channel(kv_obj object, int32_t channel) {
  double value;
  read_channels(object, channel, &value, 1);
  return value;
}

void blend(kv_obj object, int32_t selector, const double *values) {
  HostApi.fxChannelsBlend(object, selector, values, 1, 0);
}

}  // namespace

// The list is positional and has to follow RigPart exactly; since every entry is a kv_obj, a
// swapped pair would compile and drive the wrong part.
RigParts rig_objects(const EffectData *r) {
  return RigParts{{r->COG, r->FootL, r->FootR, r->BallL, r->BallR, r->ToeL, r->ToeR, r->Hip,
                   r->Chest, r->UpperArmLeft, r->LowerArmLeft, r->HandLeft, r->UpperArmRight,
                   r->LowerArmRight, r->HandRight, r->IKToeLeft, r->IKToeRight}};
}

RigParts first_walk_proxies(const EffectData *r) {
  return RigParts{{r->COGProxy, r->FootLeftProxy, r->FootRightProxy, r->BallLeftProxy,
                   r->BallRightProxy, r->ToeLeftProxy, r->ToeRightProxy, r->HipProxy,
                   r->ChestProxy, r->UpperArmLeftProxy, r->LowerArmLeftProxy, r->HandLeftProxy,
                   r->UpperArmRightProxy, r->LowerArmRightProxy, r->HandRightProxy,
                   r->IKToeLeftProxy, r->IKToeRightProxy}};
}

RigParts further_walk_proxies(const ObjList *walks, int32_t m) {
  /* Walk m fills the 17 slots ending before E = 2 + 17m, the IK toes first:
     the layout the walk import writes. */
  static const int8_t back[RigPartCount] = {15, 14, 13, 12, 11, 10, 9, 8, 7,
                                            6,  5,  4,  3,  2,  1,  16, 17};
  // For m = 1 the end is 19: the COG is in slot 4, the right hand in 18, the left and right IK
  // toes in 3 and 2. Walk 2 ends at 36 and so starts at slot 19, right after it.
  int32_t end = 2 + 17 * m;
  RigParts parts;
  for (int i = 0; i < RigPartCount; ++i) parts.part[i] = objlist_get(walks, end - back[i]);
  return parts;
}

void rig_pose_read(const RigParts *proxies, RigPose *pose) {
  read_channels(proxies->part[PartCOG], SelectorPosition, pose->cog_position, 3);
  read_channels(proxies->part[PartCOG], SelectorRotation, pose->rotation[PartCOG], 3);
  read_channels(proxies->part[PartFootL], SelectorPosY, &pose->foot_height[0], 1);
  read_channels(proxies->part[PartFootL], SelectorRotation, pose->rotation[PartFootL], 3);
  read_channels(proxies->part[PartFootR], SelectorPosY, &pose->foot_height[1], 1);
  read_channels(proxies->part[PartFootR], SelectorRotation, pose->rotation[PartFootR], 3);
  // Starting at PartBallL relies on the COG and both feet coming first in RigPart; they are
  // handled above because they also carry position or height.
  for (int part = PartBallL; part < RigPartCount; ++part)
    read_channels(proxies->part[part], SelectorRotation, pose->rotation[part], 3);
}

void rig_pose_add(const RigParts *proxies, double weight, RigPose *pose) {
  kv_obj cog = proxies->part[PartCOG];
  // The channel number itself indexes cog_position, so the position channels have to run from 0 to
  // 2; rotations subtract SelectorHeading instead.
  for (int c = SelectorPosX; c <= SelectorPosZ; ++c)
    pose->cog_position[c] += weight * read_channel(cog, c);
  for (int c = SelectorHeading; c <= SelectorBank; ++c)
    pose->rotation[PartCOG][c - SelectorHeading] += weight * read_channel(cog, c);

  /* The feet's ground position comes from the markers: of X, Y, Z only the
     height is mixed, though all three are read. */
  for (int side = 0; side < 2; ++side) {
    int part = PartFootL + side;
    kv_obj foot = proxies->part[part];
    for (int c = SelectorPosX; c <= SelectorPosZ; ++c) {
      double value = read_channel(foot, c);
      if (c == SelectorPosY) pose->foot_height[side] += weight * value;
    }
    for (int c = SelectorHeading; c <= SelectorBank; ++c)
      pose->rotation[part][c - SelectorHeading] += weight * read_channel(foot, c);
  }

  for (int part = PartBallL; part < RigPartCount; ++part)
    for (int c = SelectorHeading; c <= SelectorBank; ++c)
      pose->rotation[part][c - SelectorHeading] += weight * read_channel(proxies->part[part], c);
}

// Weights are not normalised: foot heights 4 and 2 at weights 0.5 and 0.5 give 3, but at 1 and 1
// they give 6.
void rig_pose_scale(RigPose *pose, double weight) {
  for (double &v : pose->cog_position) v *= weight;
  for (double &v : pose->foot_height) v *= weight;
  for (auto &rotation : pose->rotation)
    for (double &v : rotation) v *= weight;
}

void rig_pose_scale_foot(RigPose *pose, int side, double share) {
  static const int parts[2][4] = {{PartFootL, PartBallL, PartToeL, PartIKToeLeft},
                                  {PartFootR, PartBallR, PartToeR, PartIKToeRight}};
  pose->foot_height[side] *= share;
  for (int part : parts[side])
    for (double &v : pose->rotation[part]) v *= share;
}

// The feet receive height and rotation only, never X or Z, so their place on the ground stays as
// the markers set it.
void rig_pose_apply(const RigParts *rig, const RigPose *pose) {
  blend(rig->part[PartCOG], SelectorPosition, pose->cog_position);
  blend(rig->part[PartCOG], SelectorRotation, pose->rotation[PartCOG]);
  blend(rig->part[PartFootL], SelectorPosY, &pose->foot_height[0]);
  blend(rig->part[PartFootL], SelectorRotation, pose->rotation[PartFootL]);
  blend(rig->part[PartFootR], SelectorPosY, &pose->foot_height[1]);
  blend(rig->part[PartFootR], SelectorRotation, pose->rotation[PartFootR]);
  for (int part = PartBallL; part < RigPartCount; ++part)
    blend(rig->part[part], SelectorRotation, pose->rotation[part]);
}
