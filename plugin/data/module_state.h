/* ModuleState: the module-wide variables shared by every instance of the
   loaded library.  Zero when the library loads; instance creation resets part
   of it.  Read and written on the host's thread only, without locks. */
#ifndef AMBLER_MODULE_STATE_H
#define AMBLER_MODULE_STATE_H

#include "kalvern_abi.h"
#include "obj_list.h"

/* Capacity of GroupName, terminator included. */
constexpr int GroupNameSize = 200;

/* Roles of the control handle table.  The any-object block, built second,
   overwrites the ten roles it shares with the rig block. */
enum ControlRole {
  RoleMaster, RoleCOG, RoleFootL, RoleBallL, RoleFKToeL, RoleFootR, RoleBallR, RoleFKToeR,
  RoleFootsteps, RoleDirection, RoleHip, RoleChest, RoleUpperArmL, RoleLowerArmL, RoleHandL,
  RoleUpperArmR, RoleLowerArmR, RoleHandR, RoleIKToeL, RoleIKToeR, RoleMultiplyLow,
  RoleStepWidth, RoleStepAmount, RoleGenerate, RoleAddWalk, RoleAutoSetup, RoleLength,
  RoleAutoTimingFrame, RoleCycleSteps, RoleParentSteps, RoleGroup, RoleRefresh, RoleRecordWalk,
  ControlRoleCount
};

struct ModuleStateVars {
  ObjList StepMarkers;   /* markers of the current evaluation; entry 0 is Footsteps */
  ObjList AnyObj;        /* any-object members: slot 0 and 1 the first member */
  int32_t AnyObjCount;   /* slots AnyObj is meant to have; may exceed its length */
  ObjList NullObj;       /* proxy nulls of Record Walk, slot i for AnyObj slot i */
  int32_t ProxyCount;    /* proxy nulls Record Walk has made */
  kv_obj AnyObjSlider;   /* "AmblerAnyObjectSlider" */
  char GroupName[GroupNameSize];
  int32_t Group;         /* group found by GroupName, 0 when none */
  kv_obj GroupCursor;
  kv_obj GroupPrev;
  int32_t AnyObjBuilt;   /* 1 once per-frame processing rebuilt AnyObj; never reset */
  int32_t RigWalkActive; /* 1 when this evaluation's rig walk solver ran and set RigCycleValue */
  int32_t Process;
  int32_t CycleSteps;
  int32_t ATFramesShown;
  double RigCycleValue;  /* cycle value of the last rig solve */
  int32_t Controls[ControlRoleCount];
  int32_t RigBlock;
  int32_t AnyObjectBlock;
};

extern ModuleStateVars ModuleState;

#endif
