// Host functions served from an array: a lookup filter that hands the
// plug-in a trampoline for every host function it calls.  A trampoline
// passes the call to the host, or records what the host answered (the
// return value and what it wrote through its output pointer), or serves the
// recorded answers back with no host at all, so that an evaluation costs the
// plug-in's own code plus one direct call reading an array per host call.
#ifndef ARRAY_HOST_H
#define ARRAY_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace array_host {

enum class Mode { Pass, Record, Serve };

// For kvh::Host::set_lookup_filter, before load.
void *filter(const std::string &name, int32_t group, void *served);

// Pass: every call goes to the host (the start).
void pass();
// Record: forgets what was recorded, then calls the host and keeps its answers.
void record();
// Serve: from the first recorded call on.  A call other than the one
// recorded next aborts the program, naming both.
void serve();
// Checks every recorded call was served (aborts when not) and starts over.
void rewind();

size_t recorded();
size_t served(); /* since serve() or rewind() */

}  // namespace array_host

#endif
