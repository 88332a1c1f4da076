/* The two control blocks.  Each block is a table, one row per control in
   creation order; building a block creates its controls, stores each handle in
   the slot of its role, then places them. */
#include "panel.h"

#include "../data/bindings.h"
#include "../data/effect_data.h"
#include "../data/module_state.h"
#include "../frame/host_api.h"
#include "../tools/any_object.h"
#include "../tools/auto_setup.h"
#include "../tools/footsteps.h"
#include "../tools/step_options.h"
#include "../tools/walk_import.h"

namespace {

// The kind selects the creating call in create_control and, with it, which columns of a row are
// read.
enum ControlKind { ObjectPopup, Choice, DragFloat, DragInt, Button, Bool, Text };

// One control of a block. Columns its kind does not use hold 0: the rig's Step Amount has width 0,
// runs from 5 to 10000 in steps of 1, and is placed at 346, 230.
struct ControlRow {
  const char *label;
  ControlKind kind;
  int32_t width;             /* popups, choices, buttons and text fields */
  double low, high, step;    /* drags (the integer drags take them as integers) */
  // Position given to fxConSetPos. It is independent of row order: in the rig block Hip sits at
  // height 10 but is created after Direction at 210.
  int32_t x, y;
  // Index into ModuleState.Controls. It must be unique within one table: a second row with the
  // same role would replace the first handle before placing, and the first control would never get
  // its position.
  ControlRole role;
  kv_control_fn callback;
  int64_t arg;               /* third argument of the creating call; a button's flag */
};

// The closing nullptr marks the end of the list, as create_control passes no item count;
// ChoiceRows is 10 while there are two items.
const char *const DirectionItems[] = {"Positive Z", "Negative Z", nullptr};
constexpr int32_t ChoiceRows = 10;
// Walked by a range loop, so unlike DirectionItems it needs no terminator.
const char *const InterfaceModes[] = {"Animate", "Setup"};

// Fills 30 of the 33 roles; Group, Refresh and Record Walk belong to the any-object table alone.
// Row order is the order of creation, so moving a row changes when its control is made but not
// where it is placed.
constexpr ControlRow RigRows[] = {
    {"Master", ObjectPopup, 180, 0, 0, 0, 60, 10, RoleMaster, bind_object<&EffectData::Master>, 1},
    {"COG", ObjectPopup, 180, 0, 0, 0, 60, 30, RoleCOG, bind_object<&EffectData::COG>, 1},
    {"FootL", ObjectPopup, 180, 0, 0, 0, 60, 50, RoleFootL, bind_object<&EffectData::FootL>, 1},
    {"BallL", ObjectPopup, 180, 0, 0, 0, 60, 70, RoleBallL, bind_object<&EffectData::BallL>, 1},
    {"FKToeL", ObjectPopup, 180, 0, 0, 0, 60, 90, RoleFKToeL, bind_object<&EffectData::ToeL>, 1},
    {"FootR", ObjectPopup, 180, 0, 0, 0, 330, 50, RoleFootR, bind_object<&EffectData::FootR>, 1},
    {"BallR", ObjectPopup, 180, 0, 0, 0, 330, 70, RoleBallR, bind_object<&EffectData::BallR>, 1},
    {"FKToeR", ObjectPopup, 180, 0, 0, 0, 330, 90, RoleFKToeR, bind_object<&EffectData::ToeR>, 1},
    {"Footsteps", ObjectPopup, 180, 0, 0, 0, 60, 190, RoleFootsteps, bind_object<&EffectData::Footsteps>, 1},
    {"Direction", Choice, 85, 0, 0, 0, 60, 210, RoleDirection, bind_int<&EffectData::Direction>, 1},
    {"Hip", ObjectPopup, 180, 0, 0, 0, 330, 10, RoleHip, bind_object<&EffectData::Hip>, 1},
    {"Chest", ObjectPopup, 180, 0, 0, 0, 330, 30, RoleChest, bind_object<&EffectData::Chest>, 1},
    {"UpperArmL", ObjectPopup, 180, 0, 0, 0, 60, 130, RoleUpperArmL, bind_object<&EffectData::UpperArmLeft>, 1},
    {"LowerArmL", ObjectPopup, 180, 0, 0, 0, 60, 150, RoleLowerArmL, bind_object<&EffectData::LowerArmLeft>, 1},
    {"HandL", ObjectPopup, 180, 0, 0, 0, 60, 170, RoleHandL, bind_object<&EffectData::HandLeft>, 1},
    {"UpperArmR", ObjectPopup, 180, 0, 0, 0, 330, 130, RoleUpperArmR, bind_object<&EffectData::UpperArmRight>, 1},
    {"LowerArmR", ObjectPopup, 180, 0, 0, 0, 330, 150, RoleLowerArmR, bind_object<&EffectData::LowerArmRight>, 1},
    {"HandR", ObjectPopup, 180, 0, 0, 0, 330, 170, RoleHandR, bind_object<&EffectData::HandRight>, 1},
    {"IKToeL", ObjectPopup, 180, 0, 0, 0, 60, 110, RoleIKToeL, bind_object<&EffectData::IKToeLeft>, 1},
    {"IKToeR", ObjectPopup, 180, 0, 0, 0, 330, 110, RoleIKToeR, bind_object<&EffectData::IKToeRight>, 1},
    {"Multiply Low", DragFloat, 0, -10.0, 100.0, 0.1, 330, 190, RoleMultiplyLow, bind_float<&EffectData::LowMulti>, 1},
    {"Step Width", DragFloat, 0, -5.0, 5.0, 0.05, 330, 210, RoleStepWidth, bind_float<&EffectData::StepWidth>, 1},
    {"Step Amount", DragInt, 0, 5, 10000, 1, 346, 230, RoleStepAmount, bind_int<&EffectData::StepAmount>, 1},
    {"Generate", Button, 90, 0, 0, 0, 420, 230, RoleGenerate, generate_rig_pressed, 1},
    {"Add Walk", Button, 180, 0, 0, 0, 60, 230, RoleAddWalk, add_walk_pressed, 1},
    {"AutoSetup", Button, 180, 0, 0, 0, 60, 250, RoleAutoSetup, auto_setup_pressed, 1},
    {"Length", DragFloat, 0, -2.0, 2.0, 0.05, 448, 210, RoleLength, length_control, 1},
    {"AutoTimingFrame", DragInt, 0, 0, 0, 1, 346, 250, RoleAutoTimingFrame, auto_timing_control, 1},
    {"Cycle steps", DragInt, 0, 2, 1000, 2, 464, 190, RoleCycleSteps, cycle_steps_control, 1},
    {"Parent Steps", Bool, 0, 0, 0, 0, 420, 250, RoleParentSteps, parent_steps_control, 1},
};

/* The popups have callbacks of their own (Copy tag 1); Direction, StepWidth,
   StepAmount and AutoTimingFrames share the rig block's. */
constexpr ControlRow AnyObjectRows[] = {
    {"Master", ObjectPopup, 190, 0, 0, 0, 60, 10, RoleMaster, bind_object<&EffectData::Master, 1>, 1},
    {"COG", ObjectPopup, 190, 0, 0, 0, 60, 30, RoleCOG, bind_object<&EffectData::COG, 1>, 1},
    {"Start foot", ObjectPopup, 190, 0, 0, 0, 60, 50, RoleFootL, bind_object<&EffectData::FootL, 1>, 1},
    {"Scnd foot", ObjectPopup, 190, 0, 0, 0, 60, 70, RoleFootR, bind_object<&EffectData::FootR, 1>, 1},
    {"Group", Text, 120, 0, 0, 0, 60, 110, RoleGroup, group_control, 1},
    {"Refresh", Button, 70, 0, 0, 0, 180, 110, RoleRefresh, refresh_pressed, 0},
    {"Footsteps", ObjectPopup, 190, 0, 0, 0, 60, 90, RoleFootsteps, bind_object<&EffectData::Footsteps, 1>, 1},
    {"Direction", Choice, 90, 0, 0, 0, 60, 130, RoleDirection, bind_int<&EffectData::Direction>, 1},
    {"StepWidth", DragFloat, 0, -1.0, 1.0, 0.05, 90, 170, RoleStepWidth, bind_float<&EffectData::StepWidth>, 1},
    {"StepAmount", DragInt, 0, 0, 10000, 1, 105, 190, RoleStepAmount, bind_int<&EffectData::StepAmount>, 1},
    {"Generate", Button, 90, 0, 0, 0, 160, 170, RoleGenerate, generate_any_object_pressed, 1},
    {"Record Walk", Button, 190, 0, 0, 0, 60, 150, RoleRecordWalk, record_walk_pressed, 0},
    {"AutoTimingFrames", DragInt, 0, 0, 0, 1, 105, 210, RoleAutoTimingFrame, auto_timing_control, 1},
};

// Turns one row into a host control and returns its handle. Nothing is stored or placed here;
// build_block does both.
int32_t create_control(const ControlRow &row) {
  switch (row.kind) {
    case ObjectPopup:
      return HostApi.fxCC_ObjectPopup(row.label, row.callback, row.arg, row.width, 0, 0, 0, 0);
    case Choice:
      // Every Choice row gets DirectionItems. A choice with other items would need its own list
      // column in ControlRow.
      return HostApi.fxCC_Choice(row.label, row.callback, row.arg, row.width, ChoiceRows,
                                 DirectionItems, 0);
    case DragFloat:
      return HostApi.fxCC_DragFloat(row.label, row.callback, row.arg, row.low, row.high, row.step, 0);
    case DragInt:
      // The limits are stored as doubles for both drag kinds. Integer rows hold whole numbers, so
      // the casts lose nothing (10000.0 becomes 10000); a step of 0.5 would be cut to 0.
      return HostApi.fxCC_DragInt(row.label, row.callback, row.arg, static_cast<int32_t>(row.low),
                                  static_cast<int32_t>(row.high), static_cast<int32_t>(row.step), 0);
    case Button:
      return HostApi.fxCC_Button(row.label, row.callback, row.arg, row.width);
    case Bool:
      return HostApi.fxCC_Bool(row.label, row.callback, row.arg);
    case Text:
      return HostApi.fxCC_String(row.label, row.callback, row.arg, row.width, 0);
  }
  // Each enumerator returns above, so this is reached only by a value outside ControlKind. Having
  // no default lets a compiler warn when a new kind lacks its case.
  return 0;
}

// N is deduced from the table, so rows can be added or removed without keeping a count. The
// block's handle is returned for panel_handler to store.
template <int N>
int32_t build_block(const char *title, const ControlRow (&rows)[N]) {
  // The creating calls below are not given this handle; coming after it is the only tie to the
  // block that the code shows, so keep the block first.
  int32_t block = HostApi.fxCC_Block(title, 0, 0, 0);
  for (const ControlRow &row : rows) ModuleState.Controls[row.role] = create_control(row);
  // Placing has to finish before another block is built, because shared roles are overwritten
  // then. RoleStepWidth holds the rig's drag while it is placed at 330, 210, and later the
  // any-object drag, placed at 90, 170.
  for (const ControlRow &row : rows) HostApi.fxConSetPos(ModuleState.Controls[row.role], row.x, row.y);
  return block;
}

}  // namespace

// Acts on the build subcode alone and ignores data and instance: the blocks and their handles are
// kept once for the module, not per instance.
int32_t panel_handler(void *, kv_obj, uint64_t subcode) {
  if (subcode != KV_SUB_PANEL_BUILD) return 0;
  // The order decides what the shared roles mean afterwards. Built this way round,
  // Controls[RoleMaster] ends as the any-object popup; swapping the two lines would leave the
  // rig's popup there for any code that looks a control up by role.
  ModuleState.RigBlock = build_block("Ambler", RigRows);
  ModuleState.AnyObjectBlock = build_block("AmblerAnyObject", AnyObjectRows);
  // Both blocks are set for both modes, four calls in all. The mode's name serves as the first and
  // the second argument, and the stored block handles must already be valid.
  for (const char *mode : InterfaceModes) {
    HostApi.fxInterfaceBlockSet(mode, mode, 0, ModuleState.RigBlock, 0);
    HostApi.fxInterfaceBlockSet(mode, mode, 0, ModuleState.AnyObjectBlock, 0);
  }
  return 0;
}
