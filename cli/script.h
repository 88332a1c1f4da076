// The script language of `kalvern run`: one command per line, words separated
// by white space, "double quotes" around a word with spaces, # to the end of
// the line a comment.  docs/script-language.md lists the commands.
#ifndef KALVERN_SCRIPT_H
#define KALVERN_SCRIPT_H

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "session.h"

namespace kalvern {

/* The longest line of a script, as written and with its variables put in
   (so also the longest value of a variable), and the most that all the
   variables of a script may hold together. */
constexpr size_t kMaxLineBytes = size_t{1} << 20;
constexpr size_t kMaxVariableBytes = size_t{64} << 20;

/* A line's words; UserError on an unterminated quote. */
std::vector<std::string> split_line(const std::string &line);

/* Runs a whole script in a session, with the variables in defines set first; `include` names lead from folder.  A line that fails stops the script with
   UserError "NAME:LINE: problem" (NAME names the script in messages). */
void run_script(Session &session, const std::string &text, const std::string &name,
                const std::map<std::string, std::string> &defines = {}, const std::filesystem::path &folder = {});

}  // namespace kalvern

#endif
