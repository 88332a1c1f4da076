/* The "validate" subcommand of the kalvern program: its options, which run
   the validator (validate/validate.h). */
#ifndef KALVERN_VALIDATE_COMMAND_H
#define KALVERN_VALIDATE_COMMAND_H

#include <CLI/CLI.hpp>

#include "validate.h"

namespace kvv {

/* Adds the "validate" subcommand to app, filling options when parsed. */
CLI::App *add_validate_command(CLI::App &app, ValidateOptions &options);

}  // namespace kvv

#endif
