// The script language of `kalvern run`: one command per line, words separated
// by white space, "double quotes" around a word with spaces, # to the end of
// the line a comment.  docs/script-language.md lists the commands.
#ifndef KALVERN_SCRIPT_H
#define KALVERN_SCRIPT_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "session.h"

namespace kalvern {

/* A line's words; UserError on an unterminated quote. */
std::vector<std::string> split_line(const std::string &line);

/* Runs a whole script in a session, with the variables in defines set first; `include` names lead from folder.  A line that fails stops the script with
   UserError "NAME:LINE: problem" (NAME names the script in messages). */
void run_script(Session &session, const std::string &text, const std::string &name,
                const std::map<std::string, std::string> &defines = {}, const std::filesystem::path &folder = {});

/* * matches any run of characters, ? any one. */
bool glob_match(const char *pattern, const char *text);

}  // namespace kalvern

#endif
