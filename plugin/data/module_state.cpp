/*
 * Holds the single definition of the state shared by the module.
 */
#include "module_state.h"

ModuleStateVars ModuleState;
