/* "AutoSetup": fills the rig's object fields with the objects named after the
   Master's name prefix. */
#ifndef AMBLER_AUTO_SETUP_H
#define AMBLER_AUTO_SETUP_H

#include "kalvern_abi.h"

/* Capacities of the name buffers, terminator included. */
constexpr int MasterNameSize = 200;
constexpr int RigPrefixSize = 250;
constexpr int SearchNameSize = 112;

/* The prefix of a rig part's name: `name` up to and including its first
   underscore, or the whole name when it has none.  `prefix` holds
   RigPrefixSize characters and is zero-filled first. */
void rig_prefix(const char *name, char *prefix);

int32_t KV_CALL auto_setup_pressed(int32_t control, kv_obj instance, void *unused, uint64_t event);

#endif
