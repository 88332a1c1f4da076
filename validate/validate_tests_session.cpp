/* The session tests: instances made and destroyed in random order, a rig
   walked over a range of frames, speeds and frames per stride, and every
   control sent random events. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file_dialog.h"
#include "kvhost.h"
#include "validate.h"
#include "validate_checks.h"
#include "validate_scene.h"

namespace kvv {

namespace {

void expect_no_unexpected(TestContext &t, const kvh::Host &host, const std::string &when) {
  const std::vector<std::string> &u = host.unexpected_calls();
  t.expect(u.empty(), when + ": the module called " + (u.empty() ? "" : u.front()) +
                          ", which it is not known to call (" + std::to_string(u.size()) + " such calls)");
}

/* A host with the plug-in, one instance with its panel shown, the character
   set up and two sample walks imported. */
struct WalkingScene {
  kvh::Host host;
  kvh::Obj inst = 0;
  Character character;
  // Declared after the host, so it is destroyed first: the sample files are removed while the host
  // still exists.
  TempDir dir{"walk"};

  WalkingScene(TestContext &t, bool complete = true) {
    load_plugin(t, host);
    inst = host.create_instance();
    t.expect(inst != 0, "no instance created");
    t.expect(host.build_panel(inst) == 0, "the panel build answers nonzero");
    host.show(inst);
    character = make_character(host, "Bob_", complete);
    setup_rig(host, inst, character);
    std::vector<std::string> walks = write_samples(dir);
    // The two imports below index the list directly and rely on this check.
    t.expect(walks.size() >= 2, "fewer than two sample walks");
    add_walk(host, inst, walks[0]);
    add_walk(host, inst, walks[1]);
    // Sets channel 1 of the object named "Walks" to 0.5. If there is no such object the scene is
    // used as it is.
    if (kvh::Obj slider = host.find("Walks")) host.set_static(slider, 1, 0.5);
  }
};

}  // namespace

// Takes 400 random steps over up to 12 instances that share one character. The records map
// remembers the data pointer each living instance had when it was made, and the host's call log
// shows how often such pointers were set and cleared. At the end the two views must agree.
void test_lifecycle(TestContext &t) {
  kvh::Host host;
  load_plugin(t, host);
  // Switched on before the first instance exists, so that the count of records handed over starts
  // complete.
  host.set_call_log(true);
  Character character = make_character(host);
  std::vector<kvh::Obj> live;
  std::map<kvh::Obj, void *> records;
  int created = 0, destroyed = 0, handed = 0, released = 0;

  // Setting the type data to null counts as taking a record back, and setting it to something else
  // as handing one over. The log is cleared after each count so that no call is counted twice.
  auto count_type_data = [&]() {
    for (const kvh::CallRecord &c : host.calls())
      if (c.name == "fxObjectSetTypeData") (c.args.find("null") != std::string::npos ? released : handed)++;
    host.clear_calls();
  };
  // Needs at least one living instance. The step loop sees to that by forcing op to 0, which
  // creates one, when the list is empty.
  auto pick = [&]() { return live[static_cast<size_t>(t.uniform(0, static_cast<int>(live.size()) - 1))]; };

  for (int step = 0; step < 400; ++step) {
    // Of the ten values 0 to 2 create, 3 and 4 destroy, 5 and 6 evaluate, 7 and 8 build a panel,
    // and 9 refreshes. With 12 instances alive, 0 to 2 fall through to the destroy branch, so the
    // number never passes 12.
    int op = live.empty() ? 0 : t.uniform(0, 9);
    std::string at = "step " + std::to_string(step) + ": ";
    if (op <= 2 && live.size() < 12) {
      kvh::Obj inst = host.create_instance();
      t.expect(inst != 0, at + "no instance created");
      void *record = host.type_data(inst);
      t.expect(record != nullptr, at + "a new instance has no record");
      // Only living instances are in the map, so an address used again after a destroy does not
      // count as shared.
      for (const auto &[other, r] : records)
        t.expect(r != record, at + "a new instance shares its record with instance " + std::to_string(other));
      records[inst] = record;
      live.push_back(inst);
      ++created;
      if (t.chance(0.3)) setup_rig(host, inst, character, t.uniform(5, 12));
    } else if (op <= 4) {
      kvh::Obj inst = pick();
      t.expect(host.destroy_instance(inst) == 0, at + "destroy answers nonzero");
      live.erase(std::find(live.begin(), live.end(), inst));
      // The entry must go together with the instance, or the check at the end of the step would
      // ask a destroyed object for its record.
      records.erase(inst);
      ++destroyed;
    } else if (op <= 6) {
      double frame = t.uniform(-5.0, 120.0);
      t.expect(host.evaluate(frame) == 0, at + "evaluation of frame " + num(frame) + " answers nonzero");
      std::string bad = first_non_finite(host);
      t.expect(bad.empty(), at + "at frame " + num(frame) + " " + bad);
    } else if (op <= 8) {
      kvh::Obj inst = pick();
      t.expect(host.build_panel(inst) == 0, at + "panel build answers nonzero");
      host.show(inst);
    } else {
      host.refresh();
    }
    // Checked for the whole map after each step, so that an operation on one instance that
    // disturbs another's record is caught at the step that did it.
    for (const auto &[inst, record] : records)
      t.expect(host.type_data(inst) == record, at + "instance " + std::to_string(inst) + "'s record changed");
    count_type_data();
  }
  while (!live.empty()) {
    t.expect(host.destroy_instance(live.back()) == 0, "final destroy answers nonzero");
    live.pop_back();
    ++destroyed;
  }
  count_type_data();
  // Each instance must have had its record set exactly once and, below, cleared exactly once. A
  // second set during a panel build or an evaluation would upset the balance.
  t.expect(handed == created, std::to_string(created) + " instances created, " + std::to_string(handed) +
                                  " records handed to the host");
  t.expect(released == destroyed, std::to_string(destroyed) + " instances destroyed, " +
                                      std::to_string(released) + " records taken back");
  t.expect(host.data_link_count() == 0,
           std::to_string(host.data_link_count()) + " channel data links remain after every instance is gone");
  expect_no_unexpected(t, host, "lifecycle");
  t.note(std::to_string(created) + " instances created and destroyed");
}

// First runs the rig through combinations of speed and frames per stride and looks for non-finite
// numbers. Then it plays a stretch forward and visits the same frames in random order, where each
// pose must come out the same.
void test_evaluation(TestContext &t) {
  WalkingScene scene(t);
  kvh::Host &host = scene.host;
  const int32_t at_control = host.find_control("Ambler", "AutoTimingFrame");
  t.expect(at_control != 0, "no AutoTimingFrame control");

  // Standing still, walking backwards and a speed of 40 are included, as are 0 and -3 frames per
  // stride below, where an unguarded division would give infinite or undefined numbers.
  const double speeds[] = {0.0, 0.25, 0.5, 1.5, -0.5, 40.0};
  const int32_t strides[] = {0, 1, 24, 250, -3};
  int evaluations = 0;
  for (int32_t frames : strides)
    for (double speed : speeds) {
      host.set_control_int(at_control, frames, scene.inst);
      host.set_static(scene.inst, 0, speed);
      std::string setting = "speed " + num(speed) + ", frames per stride " + std::to_string(frames);
      // The random stride lands on fractional frames and differs from one setting to the next.
      // Each of the 30 settings gets between 28 and 329 evaluations.
      for (double f = -4.0; f <= 160.0; f += t.uniform(0.5, 6.0)) {
        t.expect(host.evaluate(f) == 0, setting + ": frame " + num(f) + " answers nonzero");
        ++evaluations;
        std::string bad = first_non_finite(host);
        t.expect(bad.empty(), setting + ", frame " + num(f) + ": " + bad);
      }
    }

  /* A speed that changes over time, then scrubbing against playing forward. */
  host.set_control_int(at_control, 24, scene.inst);
  // The keys cover frames 0 to 120 while playing runs on to 140, so frames after the last key are
  // compared as well.
  host.set_key(scene.inst, 0.0, 0, 0.3);
  host.set_key(scene.inst, 60.0, 0, 0.8);
  host.set_key(scene.inst, 120.0, 0, 0.4);
  // Indexed by frame, then object, then channel.
  std::vector<std::vector<std::vector<double>>> forward;
  const int last = 140;
  for (int f = 0; f <= last; ++f) {
    t.expect(host.evaluate(f) == 0, "playing forward: frame " + std::to_string(f) + " answers nonzero");
    forward.push_back(poses(host));
  }
  // A shuffled list visits each of the 141 frames once, usually far from the one before. The pose
  // must depend on the frame alone; anything carried over from the last evaluation shows as a
  // difference.
  std::vector<int> order;
  for (int f = 0; f <= last; ++f) order.push_back(f);
  std::shuffle(order.begin(), order.end(), t.rng);
  std::vector<kvh::Obj> objects = host.objects();
  double worst = 0;
  for (int f : order) {
    t.expect(host.evaluate(f) == 0, "scrubbing: frame " + std::to_string(f) + " answers nonzero");
    std::vector<std::vector<double>> now = poses(host);
    // Must hold before the rows are compared, since the same index is used for now, forward and
    // objects.
    t.expect(now.size() == forward[f].size(), "scrubbing to frame " + std::to_string(f) + " changed the scene's objects");
    for (size_t o = 0; o < now.size(); ++o)
      for (size_t c = 0; c < now[o].size() && c < forward[f][o].size(); ++c) {
        double d = std::fabs(now[o][c] - forward[f][o][c]);
        worst = std::max(worst, d);
        t.expect(d <= 1e-9, "scrubbing to frame " + std::to_string(f) + " gives " + host.name(objects[o]) +
                                " channel " + std::to_string(c) + " = " + num(now[o][c]) +
                                ", playing forward gave " + num(forward[f][o][c]));
      }
  }
  expect_no_unexpected(t, host, "evaluation");
  // The second part adds 2 * 141 = 282 evaluations, one forward and one shuffled pass.
  t.note(std::to_string(evaluations + 2 * (last + 1)) + " evaluations; largest scrub difference " + num(worst));
}

namespace {

/* A random value for a control of its kind and range. */
void random_edit(TestContext &t, kvh::Host &host, const kvh::Control &c, kvh::Obj inst,
                 const std::vector<std::string> &walks, const std::vector<std::string> &names) {
  // The control's kind decides how the value is drawn, and a kind not listed here is left alone.
  // Most draws stay within the control's range and some go outside it on purpose, but the host
  // must get 0 back each time.
  const std::string &k = c.kind;
  if (k == "Button") {
    if (c.label == "Add Walk") {
      // The answer has to be in place before the press, because the dialog is asked for during it.
      // Resetting before and after keeps an answer from reaching a later press.
      kvh::dialog_reset();
      if (t.chance(0.7)) kvh::dialog_answer(walks[static_cast<size_t>(t.uniform(0, static_cast<int>(walks.size()) - 1))]);
      else kvh::dialog_cancel();
    }
    t.expect(host.press(c.handle, inst) == 0, "pressing \"" + c.label + "\" answers nonzero");
    kvh::dialog_reset();
  } else if (k == "Bool" || k == "Choice") {
    // A choice with 4 items draws 0 to 3, and the max keeps the upper end at 0 when there are no
    // items. One time in ten the draw is -3 to 5 regardless of the range.
    int v = t.chance(0.9) ? t.uniform(0, k == "Bool" ? 1 : static_cast<int>(std::max<size_t>(1, c.items.size())) - 1)
                          : t.uniform(-3, 5);
    t.expect(host.set_control_int(c.handle, v, inst) == 0, "\"" + c.label + "\" = " + std::to_string(v) + " answers nonzero");
  } else if (k == "DragInt") {
    int low = static_cast<int>(c.low), high = static_cast<int>(c.high);
    if (high <= low) low = -50, high = 500; /* an open range */
    /* Now and then far up the range, but not so far that repeated presses
       of Generate fill the scene with tens of thousands of markers. */
    int v = t.chance(0.97) ? t.uniform(low, std::min(high, low + 40)) : t.uniform(low, std::min(high, low + 1000));
    // One time in ten the value is replaced, half the time by 0 and otherwise by one 1 to 10 below
    // the range: for a low end of -50, between -60 and -51.
    if (t.chance(0.1)) v = t.chance(0.5) ? low - t.uniform(1, 10) : 0;
    t.expect(host.set_control_int(c.handle, v, inst) == 0, "\"" + c.label + "\" = " + std::to_string(v) + " answers nonzero");
  } else if (k == "DragFloat") {
    double low = c.low, high = c.high;
    if (high <= low) low = -100, high = 100;
    // The wider draw adds the range's own width on both sides. A range of 0 to 10 becomes -10 to
    // 20.
    double v = t.chance(0.85) ? t.uniform(low, high) : t.uniform(2 * low - high, 2 * high - low);
    if (t.chance(0.05)) v = 0.0;
    t.expect(host.set_control_float(c.handle, v, inst) == 0, "\"" + c.label + "\" = " + num(v) + " answers nonzero");
  } else if (k == "String") {
    std::string v = names[static_cast<size_t>(t.uniform(0, static_cast<int>(names.size()) - 1))];
    t.expect(host.set_control_text(c.handle, v, inst) == 0, "\"" + c.label + "\" = \"" + v.substr(0, 40) + "\" answers nonzero");
  } else if (k == "ObjectPopup") {
    std::vector<kvh::Obj> all = host.objects();
    // Zero stands for no object. Otherwise the pick can be anything in the scene, the instance
    // itself included.
    kvh::Obj v = all.empty() || t.chance(0.15) ? 0 : all[static_cast<size_t>(t.uniform(0, static_cast<int>(all.size()) - 1))];
    t.expect(host.set_control_obj(c.handle, v, inst) == 0, "\"" + c.label + "\" = " + host.name(v) + " answers nonzero");
  }
}

// One set of totals, added to by the four sessions in turn.
struct ControlCounts {
  int changes = 0, refreshes = 0, evaluations = 0;
};

void controls_session(TestContext &t, bool rig, bool group, int events, ControlCounts &counts) {
  std::string variant = std::string(rig ? "with" : "without") + " a rig, " + (group ? "with" : "without") + " a group";
  kvh::Host host;
  load_plugin(t, host);
  kvh::Obj inst = host.create_instance();
  t.expect(inst != 0, variant + ": no instance created");
  t.expect(host.build_panel(inst) == 0, variant + ": the panel build answers nonzero");
  host.show(inst);
  TempDir dir("controls");
  std::vector<std::string> walks = write_samples(dir);
  // Without a rig the character also lacks parts, and the setup is not run, so the controls meet a
  // scene where nothing has been picked or generated.
  Character character = make_character(host, "Bob_", rig);
  if (rig) setup_rig(host, inst, character);
  std::vector<std::string> names = {"", "Crowd", "NoSuchGroup", std::string(199, 'G'), std::string(300, 'x'), "Bob_Master"};
  if (group) {
    int32_t g = host.create_group("Crowd");
    // Starts at 1 because parts[0] is the master, and takes at most five parts. The master goes
    // into the group with the long name instead.
    for (size_t i = 1; i < character.parts.size() && i < 6; ++i) host.add_member(g, character.parts[i]);
    int32_t long_group = host.create_group(std::string(199, 'G'));
    host.add_member(long_group, character.master);
    host.set_control_text(host.find_control("AmblerAnyObject", "Group"), "Crowd", inst);
  }

  std::vector<int32_t> controls;
  // Gathers the controls of all blocks into one list, so each control is equally likely whatever
  // the size of its block.
  for (const kvh::Block &b : host.blocks())
    for (int32_t h : b.controls) controls.push_back(h);
  t.expect(!controls.empty(), variant + ": the panel has no controls");

  for (int e = 0; e < events; ++e) {
    const kvh::Control *c = host.control(controls[static_cast<size_t>(t.uniform(0, static_cast<int>(controls.size()) - 1))]);
    std::string what = variant + ", event " + std::to_string(e) + " on \"" + c->label + "\"";
    // Failures from the checks inside, including those in random_edit, arrive here as TestFailure
    // and are raised again with the variant, the event number and the control's label in front.
    try {
      if (t.chance(0.35)) {
        // Calls the control's callback directly with event 1, the refresh, so no value changes and
        // only the module's own handling runs.
        t.expect(c->callback(c->handle, inst, nullptr, 1) == 0, "the refresh event answers nonzero");
        ++counts.refreshes;
      } else {
        random_edit(t, host, *c, inst, walks, names);
        ++counts.changes;
      }
      if (t.chance(0.15)) host.refresh();
      // Evaluating between edits shows a value that the module accepted but that spoils the pose,
      // close to the event that set it.
      if (t.chance(0.2)) {
        double f = t.uniform(-2.0, 80.0);
        t.expect(host.evaluate(f) == 0, "evaluating frame " + num(f) + " answers nonzero");
        ++counts.evaluations;
        std::string bad = first_non_finite(host);
        t.expect(bad.empty(), "at frame " + num(f) + " " + bad);
      }
    } catch (const TestFailure &f) {
      t.fail(what + ": " + f.what);
    }
  }
  expect_no_unexpected(t, host, variant);
}

}  // namespace

void test_controls(TestContext &t) {
  // Four sessions of 250 events make 1000, so changes and refreshes add up to that in the note.
  ControlCounts counts;
  for (bool rig : {false, true})
    for (bool group : {false, true}) controls_session(t, rig, group, 250, counts);
  t.note(std::to_string(counts.changes) + " change events, " + std::to_string(counts.refreshes) +
         " refresh events, " + std::to_string(counts.evaluations) + " evaluations between them");
}

}  // namespace kvv
