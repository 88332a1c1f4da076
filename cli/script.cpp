/*
 * Runs a line-based command script against a session and its host. run_script stores the caller's
 * defines, then run_text cuts the text into lines, split_line makes words of them, and run_line
 * puts variables in, finds the command in a table, checks the word count and calls the handler.
 * Handlers share the variables, the current folder and the place in the script. They report
 * failure by throwing UserError, to which run_text adds file and line. After a line has run, the
 * host's messages are shown and handed to the message watch, which 'expect message' asks.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <set>

#include "file_dialog.h"
#include "files.h"
#include "message_watch.h"
#include "glob.h"
#include "text_format.h"
#include "tree_text.h"
#include "sample_walks.h"
#include "walk_expect.h"
#include "scene_file.h"

namespace kalvern {
namespace fs = std::filesystem;

// A word ends at white space, a quote or a #, so neither quotes nor comments need a space before
// them: a"b c"#d gives the two words a and b c. An empty pair of quotes gives an empty word.
std::vector<std::string> split_line(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0, n = line.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string word;
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) d = line[i++];
        word += d;
      }
      // A quoted word cannot run on into the next line, since run_text passes in one line at a
      // time.
      if (!closed) throw UserError("a quote is not closed");
      words.push_back(word);
    } else {
      size_t start = i;
      while (i < n && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#' && line[i] != '"') ++i;
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

namespace {

using Words = std::vector<std::string>;

std::string q(const std::string &s) { return "'" + s + "'"; }

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF, and
// a plain char above 127 may be negative.
std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// strtod must use up the whole word, so 12abc is refused. The test for a finite value also refuses
// inf, nan and overflowing numbers such as 1e999.
double number(const std::string &word) {
  const char *begin = word.c_str();
  char *end = nullptr;
  double v = std::strtod(begin, &end);
  if (word.empty() || end != begin + word.size() || !std::isfinite(v))
    throw UserError(q(word) + " is not a number");
  return v;
}

/* How far an expected value may be off: a number of 0 or more. */
double tolerance(const std::string &word) {
  double v = number(word);
  if (v < 0) throw UserError("a tolerance is 0 or more, not " + q(word));
  return v;
}

// strtoll stops at its own limits instead of wrapping, so an oversized number fails the 32-bit
// range test. 3.0 is refused because the point and what follows are left over.
int32_t whole_number(const std::string &word) {
  const char *begin = word.c_str();
  char *end = nullptr;
  long long v = std::strtoll(begin, &end, 10);
  if (word.empty() || end != begin + word.size() || v < INT32_MIN || v > INT32_MAX)
    throw UserError(q(word) + " is not a whole number");
  return static_cast<int32_t>(v);
}

/* The words of a line as a script would write them. */
std::string joined(const Words &w) {
  std::string line;
  for (const std::string &word : w) {
    // Quotes go around an empty word and around one with white space, a quote, # or a backslash,
    // so that split_line would give the same words back.
    bool plain = !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
      return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '#' || c == '\\';
    });
    if (!line.empty()) line += ' ';
    if (plain) {
      line += word;
      continue;
    }
    line += '"';
    for (char c : word) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

// The state of one run, included files too: an include works in this same object, so variables it
// sets remain afterwards.
struct Interpreter {
  Session &s;
  kvh::Host &host;
  // Set by the first 'track' or 'play'; from then on no default objects are added to the trace.
  bool tracking_chosen = false;
  std::map<std::string, std::string> vars;
  MessageWatch watch;
  size_t var_bytes = 0; /* the values of vars together */

  // Changes to vars must go through here, since var_bytes is kept up with them and not recounted.
  // Both limits are tested before anything changes, so a refused value leaves the old one in
  // place.
  void set_var(const std::string &name, const std::string &value) {
    auto it = vars.find(name);
    size_t old = it == vars.end() ? 0 : it->second.size();
    if (value.size() > kMaxLineBytes)
      throw UserError("the value of " + q(name.substr(0, 64)) + " would be longer than " +
                      std::to_string(kMaxLineBytes) + " bytes");
    // The old value is taken off before the new one is added: with 100 bytes held, 30 of them
    // under this name, a value of 50 makes 120. Names are not counted.
    if (var_bytes - old + value.size() > kMaxVariableBytes)
      throw UserError("the variables together would hold more than " + std::to_string(kMaxVariableBytes) + " bytes");
    var_bytes = var_bytes - old + value.size();
    vars[name] = value;
  }
  fs::path folder; /* where the names of included files lead: the folder of the file being run */
  int depth = 0;   /* included files being run */
  std::string here;   /* "NAME:LINE" of the line being run */
  std::string within; /* "OUTER:LINE: " of the include lines the file being run is inside */

  /* Unless a script sets it, $script_folder is the folder of the file its line is in, whole. */
  static constexpr const char *kScriptFolder = "script_folder";
  std::string script_folder() const {
    // With an error code these calls report failure instead of throwing; the folder is then used
    // as it stands.
    std::error_code ec;
    fs::path whole = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
    return kvh::utf8_of((ec ? folder : whole).lexically_normal());
  }
  std::string place() const { return within + here; }

  /* $name and ${name} in a word become the variable's value; $$ is a dollar. */
  std::string expand(const std::string &word) {
    // A value put in is not searched again, so a dollar inside it stays a dollar.
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] != '$') {
        out += word[i];
        continue;
      }
      if (i + 1 < word.size() && word[i + 1] == '$') {
        out += '$';
        ++i;
        continue;
      }
      // The name runs over letters, digits and _. In $a.b it is a, and .b follows as text; to put
      // a b right after the value, write ${a}b, since $ab asks for the variable ab.
      bool braced = i + 1 < word.size() && word[i + 1] == '{';
      size_t start = i + (braced ? 2 : 1), j = start;
      while (j < word.size() && (std::isalnum(static_cast<unsigned char>(word[j])) || word[j] == '_')) ++j;
      std::string name = word.substr(start, j - start);
      if (braced && (j >= word.size() || word[j] != '}')) throw UserError("a ${ is not closed in " + q(word));
      if (name.empty()) throw UserError("a $ without a variable name in " + q(word));
      auto it = vars.find(name);
      std::string value;
      // A variable set by the script or the caller hides the built-in folder of the same name.
      if (it != vars.end()) value = it->second;
      else if (name == kScriptFolder) value = script_folder();
      else throw UserError("no variable " + q(name));
      // Tested before appending, which bounds the memory: a line such as 'let a $a$a' doubles the
      // value each time it is run.
      if (out.size() + value.size() > kMaxLineBytes)
        throw UserError("with its variables put in, a word would be longer than " + std::to_string(kMaxLineBytes) +
                        " bytes");
      out += value;
      // The loop's own ++i then steps past the closing brace, or past the last character of the
      // name.
      i = braced ? j : j - 1;
    }
    return out;
  }

  explicit Interpreter(Session &session) : s(session), host(session.host()) {}

  // 0 means no object here and in the handlers, so the result can be used without another test.
  kvh::Obj object(const std::string &name) {
    kvh::Obj o = host.find(name);
    if (!o) throw UserError("no object named " + q(name));
    return o;
  }

  kvh::Obj instance(const std::string &name) {
    kvh::Obj o = object(name);
    const auto &all = host.instances();
    if (std::find(all.begin(), all.end(), o) == all.end()) throw UserError(q(name) + " is not an instance");
    return o;
  }

  int32_t channel(kvh::Obj o, const std::string &word) {
    int32_t count = host.channel_count(o);
    static const std::map<std::string, int32_t> names = {
        {"x", 0},     {"y", 1},      {"z", 2},     {"heading", 3}, {"pitch", 4},
        {"bank", 5},  {"sx", 6},     {"sy", 7},    {"sz", 8}};
    // The object's own channel names win over the built-in ones, and those over plain numbers.
    int32_t named = host.find_channel(o, word);
    if (named >= 0) return named;
    // Where an object has 12 channels or fewer, words such as x or heading count only if they are
    // names of its own.
    if (count > 12) {
      auto it = names.find(lower(word));
      if (it != names.end()) return it->second;
    }
    // Requiring digits keeps out signs and spaces, which whole_number would accept. A number that
    // is too high for this object ends in the error below.
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      int32_t c = whole_number(word);
      if (c >= 0 && c < count) return c;
    }
    throw UserError("no channel " + q(word) + " on " + q(host.name(o)));
  }

  void need_instance() {
    if (!host.shown()) throw UserError("no instance is shown: make one with 'instance'");
  }

  // Looking for the block first lets a misspelled block and a misspelled label give different
  // errors. The number returned is never 0.
  int32_t control(const std::string &block, const std::string &label) {
    need_instance();
    bool block_found = false;
    for (const kvh::Block &b : host.blocks()) block_found = block_found || b.title == block;
    if (!block_found) throw UserError("no panel block " + q(block));
    int32_t c = host.find_control(block, label);
    if (!c) throw UserError("no control " + q(label) + " in the block " + q(block));
    return c;
  }

  /* ---- the commands ---- */

  static std::string format_number(double v) {
    char buf[64];
    // Whole values below 1e15 are written without point or exponent, so a result can go where
    // whole_number reads it; others get 17 digits, which read back as the same double. 6 / 2 gives
    // 3, and 1 / 10 gives 0.10000000000000001.
    if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }

  // run_line leaves the name unexpanded, so a $ in it arrives here and is refused.
  void cmd_let(const Words &w) {
    const std::string &name = w[1];
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }))
      throw UserError(q(name) + " is not a variable name (letters, digits, _)");
    if (w.size() == 3) {
      set_var(name, w[2]);
      return;
    }
    // The command table lets three to five words through; four fit neither form.
    if (w.size() != 5) throw UserError("usage: let NAME VALUE | let NAME A OP B");
    double a = number(w[2]), b = number(w[4]);
    const std::string &op = w[3];
    double v;
    if (op == "+") v = a + b;
    else if (op == "-") v = a - b;
    else if (op == "*") v = a * b;
    else if (op == "/" || op == "//") {
      if (b == 0) throw UserError("division by 0");
      // The double slash rounds down and not towards zero: -7 // 2 is -4.
      v = op == "/" ? a / b : std::floor(a / b);
    } else throw UserError("an operator is +, -, *, / or //, not " + q(op));
    // 1e308 * 10 overflows to infinity. Refusing it here puts the error on the line that caused
    // it, not on a later one that reads the variable.
    if (!std::isfinite(v)) throw UserError("the result is not a finite number");
    set_var(name, format_number(v));
  }

  void cmd_default(const Words &w) {
    // A value from the caller's defines or an earlier line stays. Otherwise cmd_let gets three
    // words, so it stores the value as text and checks the name.
    if (!vars.count(w[1])) cmd_let({"let", w[1], w[2]});
  }

  void cmd_plugin(const Words &w) { s.load_plugin(kvh::utf8_of(s.resolve(w[1]))); }

  void cmd_object(const Words &w) {
    const std::string &name = w[1];
    if (host.find(name)) throw UserError("an object named " + q(name) + " exists already");
    std::string type = "Null";
    kvh::Obj parent = 0;
    kvh::Vec3 at{0, 0, 0};
    bool placed = false;
    size_t i = 2;
    // The type may be left out: 'object a under b' makes a Null, because 'under' and 'at' are not
    // taken as types.
    if (i < w.size() && w[i] != "under" && w[i] != "at") type = w[i++];
    while (i < w.size()) {
      // The clauses may come in either order. One that is cut short, such as 'at 1 2', fails its
      // length test and ends in the error.
      if (w[i] == "under" && i + 1 < w.size()) {
        parent = object(w[i + 1]);
        i += 2;
      } else if (w[i] == "at" && i + 3 < w.size()) {
        for (int c = 0; c < 3; ++c) at[c] = number(w[i + 1 + c]);
        placed = true;
        i += 4;
      } else {
        throw UserError("after the name: TYPE, 'under PARENT' or 'at X Y Z', not " + q(w[i]));
      }
    }
    // By now the words have been read and the parent found, so a mistake in them has created
    // nothing.
    kvh::Obj o = host.create_object(type, name);
    // Later lines find objects by name, so an object that came out with another name counts as a
    // failure too.
    if (!o || host.name(o) != name) throw UserError("the host could not make " + q(name));
    // The place is set after the parent, so the channels end up with the numbers typed, whatever
    // hanging it did to them.
    if (parent) host.set_parent(o, parent);
    if (placed)
      for (int c = 0; c < 3; ++c) host.set_static(o, c, at[c]);
  }

  void cmd_parent(const Words &w) {
    kvh::Obj child = object(w[1]);
    // 'none', in any mix of case, is read as no parent before object names are looked up.
    kvh::Obj parent = lower(w[2]) == "none" ? 0 : object(w[2]);
    bool keep = false;
    if (w.size() == 4) {
      if (w[3] != "keep") throw UserError("the last word may be 'keep', not " + q(w[3]));
      keep = true;
    }
    // The host refuses a parent that would close a loop in the tree.
    if (!host.set_parent(child, parent, keep))
      throw UserError(q(w[1]) + " cannot hang below " + q(w[2]) + ", which is below it");
  }

  /* Deletes objects by name or pattern.  Their children move up in their place and keep their world
     pose; a deleted instance is destroyed first.  An object the recorded frames hold is refused: the
     frames would lose it midway. */
  void cmd_delete(const Words &w) {
    // Patterns are matched and refusals made before the first deletion, so a line that fails with
    // one of these errors has deleted nothing.
    std::vector<kvh::Obj> doomed;
    std::set<kvh::Obj> seen;
    const std::vector<kvh::Obj> all = host.objects();
    for (size_t i = 1; i < w.size(); ++i) {
      bool any = false;
      for (kvh::Obj o : all) {
        if (!glob_match(w[i], host.name(o))) continue;
        any = true;
        // Two patterns may match the same object; seen keeps it from being listed twice.
        if (seen.insert(o).second) doomed.push_back(o);
      }
      if (!any) throw UserError("no object matches " + q(w[i]));
    }
    Trace &t = s.trace();
    // Without recorded frames the tracked objects may go: no row of poses depends on the list
    // then.
    if (!t.frames.empty())
      for (kvh::Obj o : doomed)
        if (o == t.instance || o == t.body || std::find(t.objects.begin(), t.objects.end(), o) != t.objects.end())
          throw UserError(q(host.name(o)) + " is in the recorded frames: export them and 'forget' them before deleting it");
    for (kvh::Obj o : doomed) host.delete_object(o);
    // Going backwards keeps the indices still to come valid after an erase. Both lists must lose
    // the same entry, since they are read by one index. Asking the host, not doomed, also drops
    // what went along with a deleted instance.
    for (size_t i = t.objects.size(); i-- > 0;)
      if (!host.exists(t.objects[i])) {
        t.objects.erase(t.objects.begin() + static_cast<std::ptrdiff_t>(i));
        t.names.erase(t.names.begin() + static_cast<std::ptrdiff_t>(i));
      }
    if (t.body && !host.exists(t.body)) t.body = 0;
    if (t.instance && !host.exists(t.instance)) s.follow(0); /* the next play follows the first instance left */
    // Without an instance shown, 'control' and 'press' would refuse to work, so the first one left
    // is shown.
    if (!host.shown() && !host.instances().empty()) host.show(host.instances().front());
  }

  void cmd_rename(const Words &w) {
    kvh::Obj o = object(w[1]);
    const std::string &name = w[2];
    if (name.empty()) throw UserError("an object's name is not empty");
    // Renaming an object to the name it has is let through.
    if (name != w[1] && host.find(name)) throw UserError("an object named " + q(name) + " exists already");
    if (!host.rename(o, name)) throw UserError("the host could not rename " + q(w[1]));
    Trace &t = s.trace();
    // The trace keeps copies of the names, which would otherwise go on showing the old one.
    for (size_t i = 0; i < t.objects.size(); ++i)
      if (t.objects[i] == o) t.names[i] = name;
  }

  void cmd_set(const Words &w) {
    kvh::Obj o = object(w[1]);
    host.set_static(o, channel(o, w[2]), number(w[3]));
  }

  static int32_t curve(const std::string &word) {
    std::string c = lower(word);
    if (c == "spline") return kvh::kCurveSpline;
    if (c == "step") return kvh::kCurveStep;
    if (c == "linear") return kvh::kCurveLinear;
    throw UserError("a curve is spline, step or linear, not " + q(word));
  }

  void cmd_key(const Words &w) {
    kvh::Obj o = object(w[1]);
    double frame = number(w[2]);
    int32_t c = channel(o, w[3]);
    double v = number(w[4]);
    host.set_key(o, frame, c, v, w.size() > 5 ? curve(w[5]) : kvh::kCurveSpline);
  }

  void cmd_end(const Words &w) {
    kvh::Obj o = object(w[1]);
    int32_t c = channel(o, w[2]);
    std::string mode = lower(w[3]);
    // An unknown word becomes -1, which the next line turns into an error before the host is
    // touched.
    int32_t end = mode == "hold" ? kvh::kEndHold : mode == "reset" ? kvh::kEndReset : mode == "repeat" ? kvh::kEndRepeat : -1;
    if (end < 0) throw UserError("an end is hold, reset or repeat, not " + q(w[3]));
    host.set_channel_end(o, c, end);
  }

  void cmd_group(const Words &w) {
    if (host.find_group(w[1])) throw UserError("a group named " + q(w[1]) + " exists already");
    host.create_group(w[1]);
  }

  void cmd_member(const Words &w) {
    int32_t g = host.find_group(w[1]);
    if (!g) throw UserError("no group named " + q(w[1]));
    // The names are looked up before the first object is added, so an unknown one leaves the group
    // as it was.
    std::vector<kvh::Obj> members;
    for (size_t i = 2; i < w.size(); ++i) members.push_back(object(w[i]));
    for (kvh::Obj o : members) host.add_member(g, o);
  }

  void cmd_instance(const Words &w) {
    s.ensure_plugin();
    if (w.size() > 1 && host.find(w[1])) throw UserError("an object named " + q(w[1]) + " exists already");
    kvh::Obj inst = host.create_instance(w.size() > 1 ? w[1] : "");
    if (!inst) throw UserError("the plug-in made no instance");
    // The panel is built when there is none yet; a later instance finds the blocks in place and is
    // just shown.
    if (host.blocks().empty()) host.build_panel(inst);
    host.show(inst);
    // An instance already followed stays followed; 'follow' changes that.
    if (!s.trace().instance) s.follow(inst);
  }

  void cmd_show(const Words &w) { host.show(instance(w[1])); }
  void cmd_follow(const Words &w) { s.follow(instance(w[1])); }

  /* What the panel takes for a typed value, with a note when that is another value. */
  double entered(const kvh::Control &k, double typed) {
    double v = kvh::drag_entry(k, typed);
    // The control takes a float, so the value is rounded to one, and the comparison below rounds
    // the typed number too. Without that, a plain 0.1 would differ from its float and raise a
    // note.
    if (k.kind == "DragFloat") v = static_cast<float>(v);
    if (v != static_cast<double>(k.kind == "DragFloat" ? static_cast<float>(typed) : typed)) {
      // Limits that are equal or reversed are described as no limit.
      std::string takes = k.low < k.high ? text_format("%.9g to %.9g", k.low, k.high) : std::string("any value");
      if (k.kind == "DragInt" && k.step > 1) takes += text_format(" in steps of %.9g", k.step);
      s.note(place() + ": " + q(k.label) + " takes " + takes + ": " + text_format("%.9g", typed) + " was set as " +
             text_format("%.9g", v));
    }
    return v;
  }

  void cmd_control(const Words &w) {
    int32_t c = control(w[1], w[2]);
    const kvh::Control *k = host.control(c);
    const std::string &v = w[3];
    if (k->kind == "ObjectPopup") {
      host.set_control_obj(c, lower(v) == "none" ? 0 : object(v));
    } else if (k->kind == "DragFloat") {
      host.set_control_float(c, entered(*k, number(v)));
    } else if (k->kind == "DragInt") {
      // whole_number refuses a fraction such as 2.5 outright. A 32-bit number is exact in a
      // double, so passing through entered loses nothing by itself.
      host.set_control_int(c, static_cast<int32_t>(entered(*k, whole_number(v))));
    } else if (k->kind == "Bool") {
      std::string b = lower(v);
      if (b == "on" || b == "true" || b == "1") host.set_control_int(c, 1);
      else if (b == "off" || b == "false" || b == "0") host.set_control_int(c, 0);
      else throw UserError(q(w[2]) + " is on or off, not " + q(v));
    } else if (k->kind == "Choice") {
      // The text of an item is tried before its index, ignoring case, and the first match wins.
      // With the items "2" and "1", the word 1 picks the second one; a word that matches no text
      // is read as an index from 0.
      for (size_t i = 0; i < k->items.size(); ++i)
        if (lower(k->items[i]) == lower(v)) {
          host.set_control_int(c, static_cast<int32_t>(i));
          return;
        }
      int32_t i = -1;
      // A word that is no number leaves i at -1, which leads to the error listing the items.
      try {
        i = whole_number(v);
      } catch (const UserError &) {
      }
      if (i < 0 || i >= static_cast<int32_t>(k->items.size())) {
        std::string items;
        for (const std::string &it : k->items) items += (items.empty() ? "" : ", ") + q(it);
        throw UserError(q(w[2]) + " offers " + items + ", not " + q(v));
      }
      host.set_control_int(c, i);
    } else if (k->kind == "String") {
      host.set_control_text(c, v);
    } else if (k->kind == "Button") {
      throw UserError(q(w[2]) + " is a button: use 'press'");
    } else {
      throw UserError(q(w[2]) + " is a control of a kind the command line cannot set (" + k->kind + ")");
    }
  }

  void cmd_press(const Words &w) {
    int32_t c = control(w[1], w[2]);
    if (host.control(c)->kind != "Button") throw UserError(q(w[2]) + " is not a button: use 'control'");
    host.press(c);
  }

  // The answer is left here in advance, so this line must come before the one that opens the
  // dialog. run_script notes the answers that were not used.
  void cmd_dialog(const Words &w) {
    if (lower(w[1]) == "cancel") {
      kvh::dialog_cancel();
      return;
    }
    fs::path p = s.resolve(w[1]);
    std::error_code ec;
    // If no absolute path can be worked out, the resolved one is given as it is.
    fs::path full = fs::absolute(p, ec);
    kvh::dialog_answer(kvh::utf8_of(ec ? p : full));
  }

  void cmd_range(const Words &w) {
    double a = number(w[1]), b = number(w[2]);
    // Equal ends are allowed and make a range of a single frame.
    if (b < a) throw UserError("the range ends before it starts");
    host.set_range(a, b);
  }

  void cmd_fps(const Words &w) {
    double f = number(w[1]);
    if (f <= 0) throw UserError("frames per second must be above 0");
    host.set_fps(f);
  }

  // Takes effect once in a run, at the first 'play', and not at all if 'track' came before.
  // 'forget' drops the frames but does not reopen the choice.
  void choose_default_tracking() {
    if (tracking_chosen) return;
    tracking_chosen = true;
    const auto &instances = host.instances();
    /* Footstep markers do not move, and a row of them may be thousands long:
       the trace holds their places once, not a row per marker and frame. */
    std::set<kvh::Obj> markers;
    for (kvh::Obj i : instances)
      for (kvh::Obj m : marker_objects(host, i)) markers.insert(m);
    // Much the same choice as for a scene without recorded objects: no hidden objects, sliders or
    // instances, and here no footstep markers either.
    for (kvh::Obj o : host.objects()) {
      if (host.draw_mode(o) == "NONE" || host.type(o) == "Slider" || markers.count(o)) continue;
      if (std::find(instances.begin(), instances.end(), o) != instances.end()) continue;
      s.trace().objects.push_back(o);
      s.trace().names.push_back(host.name(o));
    }
  }

  void cmd_track(const Words &w) {
    tracking_chosen = true;
    Trace &t = s.trace();
    // Starting from what is tracked already, overlapping patterns on this line or an earlier one
    // add an object once. objects and names must grow together, as they share an index.
    std::set<kvh::Obj> tracked(t.objects.begin(), t.objects.end());
    for (size_t i = 1; i < w.size(); ++i) {
      bool any = false;
      for (kvh::Obj o : host.objects()) {
        std::string name = host.name(o);
        if (!glob_match(w[i], name)) continue;
        any = true;
        if (!tracked.insert(o).second) continue;
        t.objects.push_back(o);
        t.names.push_back(name);
      }
      if (!any) throw UserError("no object matches " + q(w[i]));
    }
  }

  void cmd_frame(const Words &w) { s.evaluate(number(w[1]), false); }

  void cmd_play(const Words &w) {
    double first = number(w[1]), last = number(w[2]);
    double step = w.size() > 3 ? number(w[3]) : 1.0;
    if (step <= 0) throw UserError("the step must be above 0");
    if (last < first) throw UserError("the last frame comes before the first");
    // The 1e-9 makes up for rounding in the division: from 0 to 0.3 by 0.1 the quotient is
    // 2.9999999999999996, which would lose the last frame; with it the count is 4.
    double count = std::floor((last - first) / step + 1e-9) + 1;
    // Tested while still a double, because converting a value too large for long is undefined.
    if (count > 1e6) throw UserError("more than a million frames");
    choose_default_tracking();
    long n = static_cast<long>(count);
    bool bar = s.options().progress && !s.quiet();
    for (long i = 0; i < n; ++i) {
      // The frame is worked out from i and not by adding the step over and over, so rounding
      // errors do not pile up.
      s.evaluate(first + static_cast<double>(i) * step, true);
      s.show_messages();
      // Redrawn every fourth frame and once more at the last, so the bar ends full.
      if (bar && (i % 4 == 0 || i + 1 == n)) {
        // Of 50 frames, i = 24 gives 40 * 25 / 50 = 20 marks, half the bar.
        int done = static_cast<int>(40 * (i + 1) / n);
        std::cout << "\r  [" << std::string(done, '#') << std::string(40 - done, ' ') << "] " << (i + 1) << "/" << n
                  << " frames" << std::flush;
      }
    }
    // At a million frames the bar is 67 characters wide, so 70 blanks wipe it before the next
    // output.
    if (bar) std::cout << "\r" << std::string(70, ' ') << "\r" << std::flush;
  }

  void cmd_forget(const Words &) { s.trace().clear_frames(); }

  void cmd_save(const Words &w) {
    std::string error;
    fs::path p = s.resolve(w[1]);
    if (!write_file_atomic(p, kvh::write_scene_text(host), &error)) throw UserError(error);
    s.tell("wrote " + kvh::utf8_of(p));
  }

  void cmd_load(const Words &w) {
    s.ensure_plugin();
    fs::path p = s.resolve(w[1]);
    std::string text, error;
    if (!read_file(p, &text, &error)) throw UserError(error);
    if (!kvh::read_scene_text(host, text, &error)) throw UserError("cannot load " + kvh::utf8_of(p) + ": " + error);
    // A panel that exists is kept and turned to the last instance in the list. Without one, it is
    // built from the first instance; without instances nothing is shown.
    if (!host.blocks().empty() && !host.instances().empty()) host.show(host.instances().back());
    else if (!host.instances().empty()) {
      host.build_panel(host.instances().front());
      host.show(host.instances().front());
    }
    if (!s.trace().instance && !host.instances().empty()) s.follow(host.instances().front());
  }

  // The first file that cannot be written ends the command, and those written before it stay.
  void cmd_walks(const Words &w) {
    fs::path dir = s.resolve(w[1]);
    for (const kvh::SampleWalk &walk : kvh::sample_walks()) {
      std::string error;
      if (!write_file_atomic(dir / walk.file, walk.text, &error)) throw UserError(error);
    }
  }

  void cmd_echo(const Words &w) {
    std::string text;
    // split_line has dropped the spacing, so words are joined by one space each; text in quotes
    // keeps its own.
    for (size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    s.out() << text << "\n";
  }

  void cmd_print(const Words &w) {
    kvh::Obj o = object(w[1]);
    if (w.size() > 2) {
      int32_t c = channel(o, w[2]);
      s.out() << text_format("%s %s = %.9g\n", w[1].c_str(), w[2].c_str(), host.evaluated(o, c));
      return;
    }
    kvh::Vec3 p = host.world_position(o);
    kvh::Vec3 r = kvh::rotation_angles(host.world_matrix(o));
    std::string line = text_format("%s at %.6f %.6f %.6f turned %.6f %.6f %.6f", w[1].c_str(), p[0], p[1], p[2], r[0],
                                   r[1], r[2]);
    if (auto f = host.fade_weight(o)) line += text_format(" fade %.6f", *f);
    s.out() << line << "\n";
  }

  void cmd_list(const Words &) {
    walk_tree(host, [&](kvh::Obj o, int level) {
      s.out() << tree_indent(level) << host.name(o) << " (" << host.type(o) << ")\n";
    });
  }

  void cmd_expect(const Words &w) {
    if (w[1] == "message" && w.size() <= 4)
      return watch.expect(w[2], w.size() > 3 ? std::optional<std::string>(w[3]) : std::nullopt);
    // walk_expect has its say first: true means it took the line as one of its own, and otherwise
    // w[1] is read as an object's name. An object that shares a measure's word can therefore be
    // hidden by it.
    if (walk_expect(s, w)) return;
    if (w.size() < 4) throw UserError("usage: " + std::string(commands().at("expect").usage));
    kvh::Obj o = object(w[1]);
    if (lower(w[2]) == "world") {
      if (w.size() < 6 || w.size() > 7) throw UserError("'expect OBJECT world' needs X Y Z [TOLERANCE]");
      kvh::Vec3 want{number(w[3]), number(w[4]), number(w[5])};
      double tol = w.size() > 6 ? tolerance(w[6]) : 1e-6;
      kvh::Vec3 got = host.world_position(o);
      // Written as !(difference <= tol) so that a NaN position fails the expectation; difference >
      // tol would let it pass.
      for (int c = 0; c < 3; ++c)
        if (!(std::fabs(got[c] - want[c]) <= tol))
          throw UserError(text_format("%s stands at %.9g %.9g %.9g, not %.9g %.9g %.9g", w[1].c_str(), got[0], got[1],
                                      got[2], want[0], want[1], want[2]));
      return;
    }
    // The table allows ten words for the longer forms, so the limit for this one is tested here.
    if (w.size() > 5) throw UserError("'expect' needs OBJECT CHANNEL VALUE [TOLERANCE]");
    int32_t c = channel(o, w[2]);
    double want = number(w[3]);
    double tol = w.size() > 4 ? tolerance(w[4]) : 1e-6;
    double got = host.evaluated(o, c);
    // As with positions, a NaN value fails.
    if (!(std::fabs(got - want) <= tol))
      throw UserError(text_format("%s %s is %.9g, not %.9g", w[1].c_str(), w[2].c_str(), got, want));
  }

  /* The body the measures judge over its feet: an object, or the rig's own (its COG). */
  void cmd_body(const Words &w) {
    s.trace().body = lower(w[1]) == "rig" ? 0 : object(w[1]);
  }

  void cmd_contact(const Words &w) {
    double h = number(w[1]);
    if (h < 0) throw UserError("the contact height must not be below 0");
    s.trace().contact_height = h;
  }

  /* Another script's lines, run here; its relative name leads from this script's folder. */
  void cmd_include(const Words &w) {
    // Without a limit, a file that includes itself would recurse until the stack ran out. The main
    // script runs at depth 0, so 16 nested files are allowed and the 17th is refused.
    if (depth >= 16) throw UserError("includes go deeper than 16 files (does a file include itself?)");
    fs::path p = kvh::path_from_utf8(w[1]);
    // Other commands pass their paths through s.resolve; an include is read relative to the file
    // that names it, so scripts in one folder find each other.
    if (p.is_relative()) p = folder / p;
    std::string text, error;
    if (!read_file(p, &text, &error)) throw UserError(error);
    // Copies are needed, because the inner run overwrites folder, here and within.
    const fs::path outer = folder;
    const std::string outer_here = here, outer_within = within;
    folder = p.parent_path();
    within += here + ": ";
    ++depth;
    // Needed on both ways out: without it, later includes and $script_folder would lead from the
    // wrong folder, and places would name the wrong file.
    auto restore = [&] {
      --depth;
      folder = outer;
      here = outer_here;
      within = outer_within;
    };
    try {
      // An error from inside already names the inner file and line. The outer run_text puts its
      // own in front, which gives "a.txt:7: b.txt:3: ...".
      run_text(text, kvh::utf8_of(p.filename()));
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }

  void cmd_summary(const Words &) { s.out() << summary_text(s.summary()); }

  void cmd_export(const Words &w) {
    std::string what = lower(w[1]);
    fs::path p = s.resolve(w[2]);
    if (what == "csv") {
      s.export_csv(p);
    } else if (what == "picture") {
      // A false result ends the command without an error and without the 'wrote' line below; the
      // same goes for the other exports tested this way.
      if (!s.export_picture(p)) return;
    } else if (what == "panel") {
      if (!s.export_panel(p)) return;
    } else if (what == "summary") {
      std::string error, ext = lower(kvh::utf8_of(p.extension()));
      // .json in any mix of case gives JSON, another extension or none the plain text.
      std::string text = ext == ".json" ? summary_json(s.summary()) : summary_text(s.summary());
      if (!write_file_atomic(p, text, &error)) throw UserError(error);
    } else if (what == "gltf") {
      if (!s.export_gltf(p)) return;
    } else if (what == "viewer") {
      if (!s.export_viewer(p)) return;
    } else {
      throw UserError("export csv, picture, panel, summary, gltf or viewer, not " + q(w[1]));
    }
    s.tell("wrote " + kvh::utf8_of(p));
  }

  // run_line checks the word count before the call, so a handler may read w up to index min_words
  // - 1 without a test of its own.
  struct Command {
    const char *usage;
    size_t min_words, max_words; /* counting the command itself */
    void (Interpreter::*run)(const Words &);
  };

  // A command needs an entry here to be found. The limits cover its longest and shortest form, and
  // a handler with stricter needs, such as 'let', tests again itself.
  static const std::map<std::string, Command> &commands() {
    static const std::map<std::string, Command> table = {
        {"let", {"let NAME VALUE | let NAME A OP B", 3, 5, &Interpreter::cmd_let}},
        {"default", {"default NAME VALUE", 3, 3, &Interpreter::cmd_default}},
        {"plugin", {"plugin PATH", 2, 2, &Interpreter::cmd_plugin}},
        {"object", {"object NAME [TYPE] [under PARENT] [at X Y Z]", 2, 9, &Interpreter::cmd_object}},
        {"parent", {"parent CHILD PARENT|none [keep]", 3, 4, &Interpreter::cmd_parent}},
        {"delete", {"delete NAME-OR-PATTERN...", 2, 1000, &Interpreter::cmd_delete}},
        {"rename", {"rename OBJECT NAME", 3, 3, &Interpreter::cmd_rename}},
        {"set", {"set OBJECT CHANNEL VALUE", 4, 4, &Interpreter::cmd_set}},
        {"key", {"key OBJECT FRAME CHANNEL VALUE [spline|step|linear]", 5, 6, &Interpreter::cmd_key}},
        {"end", {"end OBJECT CHANNEL hold|reset|repeat", 4, 4, &Interpreter::cmd_end}},
        {"group", {"group NAME", 2, 2, &Interpreter::cmd_group}},
        {"member", {"member GROUP OBJECT...", 3, 1000, &Interpreter::cmd_member}},
        {"instance", {"instance [NAME]", 1, 2, &Interpreter::cmd_instance}},
        {"show", {"show INSTANCE", 2, 2, &Interpreter::cmd_show}},
        {"follow", {"follow INSTANCE", 2, 2, &Interpreter::cmd_follow}},
        {"control", {"control BLOCK LABEL VALUE", 4, 4, &Interpreter::cmd_control}},
        {"press", {"press BLOCK LABEL", 3, 3, &Interpreter::cmd_press}},
        {"dialog", {"dialog PATH|cancel", 2, 2, &Interpreter::cmd_dialog}},
        {"range", {"range FIRST LAST", 3, 3, &Interpreter::cmd_range}},
        {"fps", {"fps FRAMES_PER_SECOND", 2, 2, &Interpreter::cmd_fps}},
        {"track", {"track NAME-OR-PATTERN...", 2, 1000, &Interpreter::cmd_track}},
        {"frame", {"frame F", 2, 2, &Interpreter::cmd_frame}},
        {"play", {"play FIRST LAST [STEP]", 3, 4, &Interpreter::cmd_play}},
        {"forget", {"forget", 1, 1, &Interpreter::cmd_forget}},
        {"save", {"save PATH", 2, 2, &Interpreter::cmd_save}},
        {"load", {"load PATH", 2, 2, &Interpreter::cmd_load}},
        {"walks", {"walks FOLDER", 2, 2, &Interpreter::cmd_walks}},
        {"echo", {"echo TEXT...", 1, 1000, &Interpreter::cmd_echo}},
        {"print", {"print OBJECT [CHANNEL]", 2, 3, &Interpreter::cmd_print}},
        {"list", {"list", 1, 1, &Interpreter::cmd_list}},
        {"expect", {"expect OBJECT CHANNEL VALUE [TOLERANCE] | expect OBJECT world X Y Z [TOLERANCE] | expect message TITLE [TEXT] | expect MEASURE ...", 2, 10,
                    &Interpreter::cmd_expect}},
        {"summary", {"summary", 1, 1, &Interpreter::cmd_summary}},
        {"contact", {"contact HEIGHT", 2, 2, &Interpreter::cmd_contact}},
        {"body", {"body OBJECT|rig", 2, 2, &Interpreter::cmd_body}},
        {"include", {"include FILE", 2, 2, &Interpreter::cmd_include}},
        {"export", {"export csv|picture|panel|summary|gltf|viewer PATH", 3, 3, &Interpreter::cmd_export}},
    };
    return table;
  }

  void run_line(Words w) {
    size_t bytes = 0;
    for (size_t i = 1; i < w.size(); ++i) {
      // 'let' and 'default' keep their name as typed, so 'let $a 1' is an error instead of setting
      // the variable that a names. The command word is not expanded either, so it cannot come from
      // a variable.
      if (!((w[0] == "let" || w[0] == "default") && i == 1)) w[i] = expand(w[i]);
      bytes += w[i].size();
      // expand limits a single word; this running total keeps many words from reaching that limit
      // one after the other.
      if (bytes > kMaxLineBytes)
        throw UserError("with its variables put in, the line would be longer than " + std::to_string(kMaxLineBytes) +
                        " bytes");
    }
    // Shown with the values put in and before the command is looked up, so an unknown command
    // appears too.
    if (s.verbose()) s.detail("+ " + place() + ": " + joined(w));
    auto it = commands().find(w[0]);
    if (it == commands().end()) throw UserError("unknown command " + q(w[0]));
    const Command &c = it->second;
    // Expansion does not split words: a value with spaces still counts as one, and an empty value
    // as well.
    if (w.size() < c.min_words || w.size() > c.max_words) throw UserError("usage: " + std::string(c.usage));
    (this->*c.run)(w);
  }

  void run_text(const std::string &text, const std::string &name) {
    size_t line_no = 0, pos = 0;
    // pos may equal the size, so an empty text and the empty rest after a final newline count as a
    // line. "a\n" gives a and an empty line, "a\nb" gives a and b; the break at the end stops the
    // loop.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      ++line_no;
      std::string where = name + ":" + std::to_string(line_no);
      // place() reads here while the line runs; the error texts below use the local copy, which an
      // include cannot change.
      here = where;
      // The extra byte leaves room for a carriage return, which is taken off below. This is thrown
      // outside the try, so it must name the place itself.
      if (end - pos > kMaxLineBytes + 1)
        throw UserError(where + ": the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
      std::string line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos = end + 1;
      try {
        Words words = split_line(line);
        if (!words.empty()) run_line(words);
        s.show_messages();
        // Handing messages over line by line lets the watch tell which line each came from.
        watch.note(s.host().messages(), kvh::dialog_unanswered(), where);
      } catch (const UserError &e) {
        // A failing line may have caused messages as well. They are noted before the error goes
        // on, because run_script asks the watch for an earlier cause.
        s.show_messages();
        watch.note(s.host().messages(), kvh::dialog_unanswered(), where);
        throw UserError(where + ": " + e.what());
      } catch (const std::bad_alloc &) {
        // Running out of memory and other exceptions are turned into UserError, so run_script's
        // caller gets them with a place.
        s.show_messages();
        throw UserError(where + ": out of memory");
      } catch (const std::exception &e) {
        s.show_messages();
        throw UserError(where + ": unexpected failure: " + e.what());
      }
      if (end == text.size()) break;
    }
  }

};

}  // namespace

void run_script(Session &session, const std::string &text, const std::string &name,
                const std::map<std::string, std::string> &defines, const std::filesystem::path &folder) {
  Interpreter in(session);
  try {
    // Defines go through set_var too, so the size limits hold for them. They belong to no line, so
    // an error carries the script's name alone.
    for (const auto &[define, value] : defines) in.set_var(define, value);
  } catch (const UserError &e) {
    throw UserError(name + ": " + e.what());
  }
  // Must be set before the run: relative includes and $script_folder start from it.
  in.folder = folder;
  kvh::dialog_reset();
  // Starting from the present number of messages keeps those of earlier work out of this script's
  // account.
  in.watch.start(session.host().messages().size());
  try {
    in.run_text(text, name);
  } catch (const UserError &e) {
    /* A line that fails for want of a walk often owes it to an earlier dialog. */
    throw UserError(e.what() + in.watch.earlier_cause());
  }
  // Reached when the lines have run without an error; a message that the watch calls unexpected
  // still fails the script, while unused dialog answers only give a note.
  if (std::optional<std::string> problem = in.watch.unexpected()) throw UserError(*problem);
  if (kvh::dialog_pending() > 0)
    session.note(std::to_string(kvh::dialog_pending()) + " dialog answer(s) were never asked for");
}

}  // namespace kalvern
