/* The two flavours built from these sources: Ambler (64-bit) and Gaitline
   (32-bit), which asks the host for fewer names and runs the auto-setup
   twice per press. */
#ifndef AMBLER_FLAVOUR_H
#define AMBLER_FLAVOUR_H

#ifdef AMBLER_GAITLINE
constexpr bool IsGaitline = true;
#else
constexpr bool IsGaitline = false;
#endif

/* The module's name: written back to the host, registered, and the title of
   the resolver's messages. */
constexpr const char *ModuleName = "Ambler";

#endif
