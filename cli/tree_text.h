// The object tree of the host as indented lines, for `list` and `inspect`.
#ifndef KALVERN_TREE_TEXT_H
#define KALVERN_TREE_TEXT_H

#include <functional>
#include <string>

#include "kvhost.h"

namespace kalvern {

/* Levels that get two more spaces each; deeper objects stay at this indent
   and say their level instead, so a chain thousands deep stays readable. */
constexpr int kTreeIndentLevels = 16;

/* Every object below the roots, depth first, each child before its
   siblings: line(object, level) for each, level 0 for a root.  Loops with a
   stack of its own rather than a call per level. */
void walk_tree(const kvh::Host &host, const std::function<void(kvh::Obj, int)> &line);

/* The start of an object's line at level: 2 x level spaces (after base
   spaces), and past kTreeIndentLevels the level as "(level N) ". */
std::string tree_indent(int level, int base = 0);

}  // namespace kalvern

#endif
