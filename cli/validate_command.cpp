/*
 * Registers the subcommand and binds its arguments to the fields of a ValidateOptions, which CLI11
 * fills during parsing, so that object must outlive the parse.
 */
#include "validate_command.h"

#include "option_checks.h"

namespace kvv {

CLI::App *add_validate_command(CLI::App &app, ValidateOptions &options) {
  CLI::App *cmd = app.add_subcommand("validate", "Run the validation tests against a plug-in library");
  cmd->add_option("plugin", options.plugin, "The plug-in library")->required();
  cmd->add_option("--only", options.only, "Run only these tests");
  cmd->add_option("--skip", options.skip, "Leave out these tests");
  // The default shown in the help is the value the field holds at this moment, so defaults must be
  // set before registration.
  cmd->add_option("--seed", options.seed, "First seed of the random tests")
      ->check(kalvern::whole_in(0, 4294967295u))
      ->capture_default_str();
  cmd->add_option("--repeat", options.repeat, "Runs of each test, with seeds seed, seed+1, ...")
      ->check(kalvern::whole_in(1, 100000))
      ->capture_default_str();
  cmd->add_option("--json", options.json, "Write the results as JSON to this file");
  cmd->add_option("--timeout", options.timeout, "Seconds each test may take")
      ->check(kalvern::number_in(1, 86400, "1", "86400"))
      ->capture_default_str();
  // An empty group name keeps this option and the next out of the help while they still parse.
  cmd->add_option("--child", options.child, "")->group("");
  cmd->add_option("--result", options.result, "")->group("");
  return cmd;
}

}  // namespace kvv
