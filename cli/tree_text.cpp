/*
 * Walks the host's object tree with an explicit stack of child lists and builds the indent for a
 * given level.
 */
#include "tree_text.h"

#include <utility>
#include <vector>

namespace kalvern {

void walk_tree(const kvh::Host &host, const std::function<void(kvh::Obj, int)> &line) {
  std::vector<std::pair<std::vector<kvh::Obj>, size_t>> stack; /* children of each level, the next to show */
  stack.emplace_back(host.roots(), 0);
  while (!stack.empty()) {
    auto &[objects, next] = stack.back();
    if (next == objects.size()) {
      stack.pop_back();
      continue;
    }
    kvh::Obj o = objects[next++];
    // With just the roots on the stack its size is 1, which makes their level 0.
    line(o, static_cast<int>(stack.size()) - 1);
    stack.emplace_back(host.children(o), 0);
  }
}

std::string tree_indent(int level, int base) {
  // With base 0, level 16 gives 32 spaces; level 17 gives the same 32 followed by "(level 17) ".
  if (level <= kTreeIndentLevels) return std::string(static_cast<size_t>(base + 2 * level), ' ');
  return std::string(static_cast<size_t>(base + 2 * kTreeIndentLevels), ' ') + "(level " + std::to_string(level) + ") ";
}

}  // namespace kalvern
