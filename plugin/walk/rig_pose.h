/* The pose the rig walk solver blends from the walk cycles and applies. */
#ifndef AMBLER_RIG_POSE_H
#define AMBLER_RIG_POSE_H

#include "../data/effect_data.h"

/* Rig parts whose rotation the walks drive, in the order of reads and blends. */
enum RigPart {
  PartCOG, PartFootL, PartFootR, PartBallL, PartBallR, PartToeL, PartToeR, PartHip, PartChest,
  PartUpperArmLeft, PartLowerArmLeft, PartHandLeft, PartUpperArmRight, PartLowerArmRight,
  PartHandRight, PartIKToeLeft, PartIKToeRight, RigPartCount
};

struct RigPose {
  double cog_position[3];
  double foot_height[2]; /* left, right */
  double rotation[RigPartCount][3];
};

/* The objects of a rig, or of a walk's proxies, by part. */
struct RigParts {
  kv_obj part[RigPartCount];
};

RigParts rig_objects(const EffectData *rig);
RigParts first_walk_proxies(const EffectData *rig);

/* Proxies of further walk m (1 for the second walk) in the instance's walk
   list; a slot beyond the list holds no object. */
RigParts further_walk_proxies(const ObjList *walks, int32_t m);

/* Reads a walk's pose (the first walk's selectors: position and rotation
   groups, heights) at the frame being evaluated. */
void rig_pose_read(const RigParts *proxies, RigPose *pose);

/* Adds weight x further walk's single channels to the pose. */
void rig_pose_add(const RigParts *proxies, double weight, RigPose *pose);

void rig_pose_scale(RigPose *pose, double weight);

/* Scales one foot's own motion (its height and rotation, its ball, toe and
   IK toe; side 0 left, 1 right) by `share`: 0 stands it flat on its marker. */
void rig_pose_scale_foot(RigPose *pose, int side, double share);

/* Blends the pose onto the rig objects, in part order. */
void rig_pose_apply(const RigParts *rig, const RigPose *pose);

#endif
