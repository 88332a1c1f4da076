// Entries of a saved scene's "Gaitline" block, made in code, and their load
// into an instance as a scene's load hands them over.
#ifndef AMBLER_TESTS_SAVED_ENTRIES_H
#define AMBLER_TESTS_SAVED_ENTRIES_H

#include <string>
#include <vector>

#include "kvhost.h"

inline kvh::ArgEntry int_entry(const std::string &key, int32_t value) {
  kvh::ArgEntry e;
  e.key = key;
  e.kind = kvh::ArgEntry::Int;
  e.int_value = value;
  return e;
}

inline kvh::ArgEntry obj_entry(const std::string &key, kvh::Obj value) {
  kvh::ArgEntry e;
  e.key = key;
  e.kind = kvh::ArgEntry::Object;
  e.object = value;
  return e;
}

inline kvh::ArgEntry double_entry(const std::string &key, double value) {
  kvh::ArgEntry e;
  e.key = key;
  e.kind = kvh::ArgEntry::Double;
  e.double_value = value;
  return e;
}

inline kvh::ArgEntry text_entry(const std::string &key, const std::string &text) {
  kvh::ArgEntry e;
  e.key = key;
  e.kind = kvh::ArgEntry::String;
  e.text = text;
  return e;
}

// Loads one "Gaitline" block of these entries into the instance; the load's answer.
inline int32_t load_gaitline(kvh::Host &host, kvh::Obj instance, const std::vector<kvh::ArgEntry> &entries) {
  kvh::DataBlock block;
  block.name = "Gaitline";
  block.entries = entries;
  return host.load_instance(instance, {block});
}

#endif
