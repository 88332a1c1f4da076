/* Groups: named ordered member lists. */
#include <algorithm>

#include "host_state.h"

namespace kvh {

// The pointer is into the groups vector, so it must not be kept across create_group, which may
// move them.
static Group *group_of(Host::State &s, int32_t handle) {
  for (Group &g : s.groups)
    if (g.handle == handle) return &g;
  return nullptr;
}

void Host::set_group_end(GroupEnd mode) { s_->group_end = mode; }
Host::GroupEnd Host::group_end() const { return s_->group_end; }

int32_t Host::create_group(const std::string &name) {
  // Handles count from 1, leaving 0 to mean no group; they stay unique as long as groups are only
  // ever added.
  int32_t h = static_cast<int32_t>(s_->groups.size()) + 1;
  s_->groups.push_back({h, name, {}});
  return h;
}
int32_t Host::find_group(const std::string &name) const {
  // Names may repeat, as create_group does not check them; the earliest group made is found.
  for (const Group &g : s_->groups)
    if (g.name == name) return g.handle;
  return 0;
}
void Host::add_member(int32_t group, Obj object) {
  Group *g = group_of(*s_, group);
  // Unknown groups, objects not in the scene and repeated members are passed over silently, so
  // each member is listed once, in the order added.
  if (g && s_->get(object) && std::find(g->members.begin(), g->members.end(), object) == g->members.end())
    g->members.push_back(object);
}
std::vector<Obj> Host::members(int32_t group) const {
  Group *g = group_of(*s_, group);
  return g ? g->members : std::vector<Obj>{};
}
std::string Host::group_name(int32_t group) const {
  Group *g = group_of(*s_, group);
  return g ? g->name : "";
}

namespace fx {

int32_t KV_CALL fxGroupCreate(const char *name, int32_t) { return Host::active()->create_group(name ? name : ""); }

int32_t KV_CALL fxGroupFind(const char *name, int32_t *group) {
  int32_t h = name ? Host::active()->find_group(name) : 0;
  if (group) *group = h;
  return h ? 1 : 0;
}

int32_t KV_CALL fxGroupMemberAdd(int32_t group, kv_obj object, int32_t *member, int32_t) {
  Host::State &s = *active_state();
  Group *g = group_of(s, group);
  // Cleared first, so a failed call leaves 0 there. An object already in the group still counts as
  // success.
  if (member) *member = 0;
  if (!g || !s.get(object)) return 0;
  Host::active()->add_member(group, object);
  if (member) *member = object;
  return 1;
}

int32_t KV_CALL fxGroupMemberFirst(int32_t group, kv_obj *member, int32_t) {
  Group *g = group_of(*active_state(), group);
  Obj first = g && !g->members.empty() ? g->members.front() : 0;
  if (member) *member = first;
  return first ? 1 : 0;
}

// In a group of 4, 7 and 9, the one after 4 is 7. After 9 the answer depends on group_end: with
// LastMember it is 9 again, returning 1, so a walk must compare members to stop; otherwise it is
// 0. A member not in the group also gives 0.
int32_t KV_CALL fxGroupMemberNext(int32_t group, kv_obj member, kv_obj *next, int32_t) {
  Host::State &s = *active_state();
  Group *g = group_of(s, group);
  Obj answer = 0;
  if (g && member) {
    auto it = std::find(g->members.begin(), g->members.end(), member);
    if (it != g->members.end()) {
      if (it + 1 != g->members.end())
        answer = *(it + 1);
      else if (s.group_end == Host::GroupEnd::LastMember)
        answer = member;
    }
  }
  if (next) *next = answer;
  return answer ? 1 : 0;
}

}  // namespace fx
}  // namespace kvh
