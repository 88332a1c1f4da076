/* The library test: the file loads, exports the three entry points and
   nothing else, answers the entry's kind and version words with the right
   codes, looks every host function up once with its group bit, and fails
   cleanly, with one message, when any group is withheld. */
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kvhost.h"
#include "validate.h"
#include "validate_exports.h"

namespace kvv {

namespace {

// One host function the module may look up: its name as text, the bit of its group, and whether
// the smaller flavour asks for it.
struct Name {
  const char *name;
  int32_t group;
  bool gaitline; /* asked for by the 32-bit flavour too */
};

// The list is made by including host_functions.def with macros that turn each line into an
// initializer; group lines expand to nothing, and functions listed with KV_CALLED count for both
// flavours. The vector is static, so pointers to its elements stay valid for the whole run.
const std::vector<Name> &all_names() {
  static const std::vector<Name> names = {
#define KV_GROUP(bit, count)
#define KV_NAMED(bit, name, gaitline) {#name, bit, gaitline != 0},
#define KV_CALLED(bit, name, ret, args) {#name, bit, true},
#include "host_functions.def"
#undef KV_GROUP
#undef KV_NAMED
#undef KV_CALLED
  };
  return names;
}

// The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator.
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

void check_exports(TestContext &t) {
  std::vector<std::string> names;
  std::string error;
  t.expect(exported_names(t.plugin, &names, &error), "cannot read the export table: " + error);
  std::set<std::string> ours;
  // Names with a leading underscore are passed over unless they start with "_Z", the mark of a
  // mangled C++ name. So _init is ignored, while a C++ function such as _Z3foov that slipped out
  // is reported as an extra export.
  for (const std::string &n : names) {
    /* Toolchain symbols of an ELF file (_init, _fini, _edata, __bss_start, ...). */
    if (n.empty() || (n[0] == '_' && n.rfind("_Z", 0) != 0)) continue;
    ours.insert(n);
  }
  const std::set<std::string> wanted = {"kalvernAPI", "kalvernEntry", "kalvernExit"};
  for (const std::string &n : wanted) t.expect(ours.count(n) == 1, "the library does not export " + n);
  for (const std::string &n : ours) t.expect(wanted.count(n) == 1, "the library also exports " + n);
}

// Loads the library into an ordinary host and reports through gaitline which flavour it is.
// check_withheld_groups needs that answer.
void check_load(TestContext &t, bool *gaitline) {
  kvh::Host host;
  kvh::EntryReport r = host.load(t.plugin);
  t.expect(r.library_loaded, "the library does not load: " + r.load_error);
  t.expect(r.api_version == 0x103000, "kalvernAPI answers " + hex(static_cast<uint32_t>(r.api_version)));
  t.expect(r.result == 0, "kalvernEntry answers " + std::to_string(r.result) + " to a host it should accept");
  t.expect(r.name_buffer == "Ambler", "the name buffer holds \"" + r.name_buffer + "\"");
  t.expect(host.access_callback() != nullptr, "no access callback registered");
  t.expect(host.unexpected_calls().empty(), "entry called " + (host.unexpected_calls().empty() ? std::string() : host.unexpected_calls().front()));

  // The flavour is read off the number of lookups: 666 means the smaller one. Any count other than
  // 666 or 708 fails.
  const std::vector<kvh::LookupRecord> &seen = host.lookups();
  *gaitline = seen.size() == 666;
  t.expect(seen.size() == 708 || seen.size() == 666,
           std::to_string(seen.size()) + " names looked up (708, or 666 for the Gaitline flavour)");
  // The table cut down to this flavour, in table order. Lookup i is compared with entry i, so a
  // name that is skipped, repeated or moved shows at the first place where the two part.
  std::vector<const Name *> expected;
  for (const Name &n : all_names())
    if (!*gaitline || n.gaitline) expected.push_back(&n);
  for (size_t i = 0; i < seen.size(); ++i) {
    const Name &n = *expected[i];
    t.expect(seen[i].name == n.name, "lookup " + std::to_string(i + 1) + " asks for " + seen[i].name +
                                         ", expected " + n.name + " (each name once, in table order)");
    t.expect(seen[i].group == n.group, n.name + std::string(" looked up with group ") +
                                           hex(static_cast<uint32_t>(seen[i].group)) + ", expected " +
                                           hex(static_cast<uint32_t>(n.group)));
  }
  t.note(std::string(*gaitline ? "Gaitline" : "Ambler") + " flavour: " + std::to_string(seen.size()) +
         " names looked up");
}

void check_entry_codes(TestContext &t) {
  struct Case {
    int32_t version, kind, result;
  };
  // The cases also fix the order of the two tests. Version 0x0FFFFF with kind 2 gives 1, but with
  // kind 3 it gives 5, so a wrong kind outranks an old version. Kind 0x12 is accepted like 2.
  const Case cases[] = {{0x100000, 2, 0}, {0x100000, 0x12, 0}, {0xF00000, 2, 0}, {0x100000, 3, 5},
                        {0x0FFFFF, 2, 1}, {0, 0, 5},          {0x0FFFFF, 3, 5}, {0x100000, 0, 5}};
  for (const Case &c : cases) {
    kvh::Host host;
    // The words must be set before the load, since the load is what runs the entry.
    host.set_entry_words(c.version, c.kind);
    kvh::EntryReport r = host.load(t.plugin);
    std::string words = "version " + hex(static_cast<uint32_t>(c.version)) + ", kind " +
                        hex(static_cast<uint32_t>(c.kind));
    t.expect(r.result == c.result, "entry with " + words + " answers " + std::to_string(r.result) +
                                       ", expected " + std::to_string(c.result));
    // A refusal has to come before the module touches the host: no callback registered and not one
    // function looked up.
    if (c.result != 0) {
      t.expect(host.access_callback() == nullptr, "entry with " + words + " registered the module anyway");
      t.expect(host.lookups().empty(), "entry with " + words + " looked host functions up anyway");
    }
  }
}

void check_withheld_groups(TestContext &t, bool gaitline) {
  std::vector<int32_t> groups;
  // Compares only with the last group collected, which gives each group once as long as the table
  // keeps a group's names together.
  for (const Name &n : all_names())
    if (groups.empty() || groups.back() != n.group) groups.push_back(n.group);
  for (int32_t g : groups) {
    // Every name of the group is withheld, even one this flavour does not ask for, while first is
    // the earliest name it does ask for. That is where the lookups must stop and what the message
    // must name.
    std::vector<std::string> omitted;
    std::string first;
    for (const Name &n : all_names())
      if (n.group == g) {
        omitted.push_back(n.name);
        if (first.empty() && (!gaitline || n.gaitline)) first = n.name;
      }
    kvh::Host host;
    host.omit_names(omitted);
    kvh::EntryReport r = host.load(t.plugin);
    std::string what = "with group " + hex(static_cast<uint32_t>(g)) + " withheld";
    t.expect(r.result == 4, what + " the entry answers " + std::to_string(r.result) + ", expected 4");
    t.expect(host.access_callback() == nullptr, what + " the module was registered anyway");
    // The last lookup on record must be the first missing name, which shows that the entry gave up
    // at once instead of going through the rest of the table.
    t.expect(!host.lookups().empty() && host.lookups().back().name == first,
             what + " the lookups did not stop at " + first);
    const std::vector<kvh::Message> &m = host.messages();
    if (g == 0x200) {
      t.expect(m.empty(), what + " (no way to send one) a message was sent: " + (m.empty() ? "" : m[0].text));
      continue;
    }
    // The count is tested first because the next check reads m[0].
    t.expect(m.size() == 1, what + " " + std::to_string(m.size()) + " messages were sent, expected 1");
    t.expect(m[0].title == "Ambler" && m[0].flags == 0x500 && m[0].text == first + " could not be found!",
             what + " the message is \"" + m[0].title + "\" " + hex(m[0].flags) + " \"" + m[0].text + "\"");
  }
}

}  // namespace

void test_library(TestContext &t) {
  check_exports(t);
  // Filled in by check_load, which therefore has to run before check_withheld_groups.
  bool gaitline = false;
  check_load(t, &gaitline);
  check_entry_codes(t);
  check_withheld_groups(t, gaitline);
}

}  // namespace kvv
