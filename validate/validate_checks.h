/* What the validator's tests share when they look at a host: the plug-in
   loaded as a test expects it, and values written out for a failure. */
#ifndef KALVERN_VALIDATE_CHECKS_H
#define KALVERN_VALIDATE_CHECKS_H

#include <string>

#include "kvhost.h"
#include "validate.h"

namespace kvv {

/* A number as a failure message writes it ("%g"). */
std::string num(double v);

/* Loads the plug-in under test into host; fails the test unless the library
   loads and its entry answers 0. */
void load_plugin(TestContext &t, kvh::Host &host, bool fresh_copy = true);

/* The first evaluated channel value that is not finite, as text; "" when none. */
std::string first_non_finite(const kvh::Host &host);

}  // namespace kvv

#endif
