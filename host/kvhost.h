/* The substitute Kalvern host: loads a plug-in library the way Kalvern does and
   serves the host functions over an in-memory scene.

   One Host is active at a time (the most recently constructed one still alive):
   the host functions handed to the plug-in are plain KV_CALL functions that
   reach the active host.  Handles (objects, groups, blocks, controls) are
   positive 32-bit integers, 0 = none.  Frames are doubles.

   Channels: 0-2 position, 3-5 heading/pitch/bank (radians), 6-8 scale (default
   1), 9-23 further channels (12-18 used by "Procedural" objects); sliders and
   effect instances have 12 custom channels 0-11 made with fxChannelSetup.
   Selectors: 35 position (3 values), 36 rotation (3 values), 39 whole motion,
   43 world position (3 values, read only).  Y is up; heading 0 faces -Z and
   turns right-handed about +Y; world = parent x T x Ry(h) x Rx(p) x Rz(b) x S.

   docs/host.md describes the behaviour in full. */
#ifndef KVHOST_H
#define KVHOST_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvern_abi.h"

namespace kvh {

using Obj = int32_t;

/* A 4x4 matrix for column vectors: m[row][col]; translation in column 3. */
struct Mat4 {
  double m[4][4];
};
using Vec3 = std::array<double, 3>;

/* The host's names for the selectors and flags of the binary interface
   (kv_channels.h) that it treats apart. */
constexpr int32_t kSelPosition = KV_SEL_POSITION;
constexpr int32_t kSelRotation = KV_SEL_ROTATION;
constexpr int32_t kSelMotion = KV_SEL_MOTION;
constexpr int32_t kSelWorld = KV_SEL_WORLD_POSITION;
constexpr uint32_t kSetupFlag = KV_SETUP_FLAG;

/* Curve types of a key's channel (the curve of a key shapes the segment ending at it). */
constexpr int32_t kCurveSpline = 0;
constexpr int32_t kCurveStep = 1;
constexpr int32_t kCurveLinear = 2;

/* End behaviours of a channel: after the last key (and before the first). */
constexpr int32_t kEndHold = 0;   /* keep the first/last key's value */
constexpr int32_t kEndReset = 1;  /* 0 outside the keyed range */
constexpr int32_t kEndRepeat = 2; /* the keyed range repeats, both ways */

/* Two frames closer than this are the same frame (keys, "the frame being evaluated"). */
constexpr double kFrameTolerance = 1e-6;

/* What kalvernEntry answered. */
struct EntryReport {
  bool library_loaded = false; /* the file opened and exported kalvernEntry */
  std::string load_error;      /* why not, when it did not */
  int32_t api_version = 0;     /* kalvernAPI's answer */
  int32_t result = -1;         /* kalvernEntry's answer (-1: not called) */
  std::string name_buffer;     /* the 256-char buffer up to its first NUL */
  std::vector<unsigned char> name_bytes; /* all 256 bytes of the buffer after the call */
  /* Windows: the module's imports of GetOpenFileNameA the host now answers
     (host/file_dialog.h); 0 when it reaches the dialog some other way and
     the system's dialog opens.  Always 0 on the native builds, which ask
     the host by name. */
  int dialog_imports_answered = 0;
};

/* One fxModuleAccess declaration. */
struct AccessDecl {
  int32_t type;
  uint64_t subcodes;
};

/* One lookup the plug-in made. */
struct LookupRecord {
  std::string name;
  int32_t group;
  bool served; /* a non-null answer */
};

/* One served host call: the function's name and its arguments as text, comma
   separated (doubles %.17g, strings quoted, null pointers "null", other
   pointers "ptr", handles and integers as numbers).  Value arrays passed to
   channel and key setters are appended in brackets, e.g. "[1 2 3]". */
struct CallRecord {
  std::string name;
  std::string args;
};

/* A message from fxMessageSend (or an "Error" entry the host itself logs). */
struct Message {
  std::string title;
  uint32_t flags;
  std::string text;
};

/* A control of the panel as the plug-in created it, plus its current value. */
struct Control {
  int32_t handle = 0;
  int32_t block = 0;
  std::string kind; /* "Button", "Bool", "Choice", "String", "DragFloat", "DragInt", "ObjectPopup" */
  std::string label;
  kv_control_fn callback = nullptr;
  int64_t arg = 0;  /* the third argument of the creation call */
  double low = 0, high = 0, step = 0; /* ranges of the drag controls */
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<std::string> items; /* Choice items */
  int32_t x = 0, y = 0;           /* from fxConSetPos */
  int32_t int_value = 0;          /* Bool, Choice, DragInt, Button */
  double float_value = 0;         /* DragFloat (kept as the float it was set with) */
  Obj obj_value = 0;              /* ObjectPopup */
  std::string text_value;         /* String */
};

/* The value a drag control takes when a user enters value: held to its range,
   and a whole-number drag moved to the nearest of its steps from the lower
   limit (a tie to the upper one).  A range whose limits are equal (0 to 0)
   holds nothing; a float drag's step is how far one drag moves it, so an
   entered float keeps its decimals.  Any other control: value as it is. */
double drag_entry(const Control &control, double value);

/* A control block made by fxCC_Block. */
struct Block {
  int32_t handle = 0;
  std::string title;
  std::vector<int32_t> controls; /* in creation order */
};

/* One entry of a data block, in the order it was written. */
struct ArgEntry {
  enum Kind { Int, Double, Float, String, Object };
  std::string key;
  Kind kind = Int;
  uint32_t flags = 0;
  int32_t int_value = 0;
  double double_value = 0;
  float float_value = 0;
  std::string text;
  Obj object = 0; /* a reference to a scene object */
};

/* A named data block (fxFormatNew / fxFormatGet). */
struct DataBlock {
  std::string name;
  std::vector<ArgEntry> entries;
  const ArgEntry *find(const std::string &key) const; /* first entry with that key, or null */
};

/* The blocks one instance wrote when saved. */
struct SavedInstance {
  Obj instance = 0;
  int32_t result = 0; /* the access callback's answer */
  std::vector<DataBlock> blocks;
};

class Host {
 public:
  Host();  /* becomes the active host */
  ~Host(); /* unloads; the previously active host (if alive) becomes active again */
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  static Host *active(); /* the active host, or null */

  /* ---- loading ---- */
  void set_entry_words(int32_t version, int32_t kind); /* defaults 0x100000, 2; before load */
  void omit_names(const std::vector<std::string> &names); /* lookups of these answer null */
  /* Opens the library (fresh_copy: a copy under a unique temp name, so module
     state starts at zero), calls kalvernAPI, then kalvernEntry. */
  EntryReport load(const std::string &path, bool fresh_copy = true);
  bool loaded() const;            /* a library is open */
  const EntryReport &entry() const; /* the last load's report */
  void unload();                  /* destroys instances, calls kalvernExit, closes, removes the copy */
  const std::vector<LookupRecord> &lookups() const; /* in order, since load */
  void *lookup(const std::string &name, int32_t group); /* the lookup function itself */
  /* Stands between the plug-in and what it looks up: the filter's answer goes to
     the plug-in instead of `served` (the lookup record keeps what the host served).
     Before load; an empty filter hands out the host's own answers. */
  using LookupFilter = std::function<void *(const std::string &name, int32_t group, void *served)>;
  void set_lookup_filter(LookupFilter filter);
  static int32_t served_name_count(); /* 708 */
  static std::vector<std::pair<std::string, int32_t>> served_names(); /* table order, with group bits */

  /* What the plug-in registered. */
  kv_access_fn access_callback() const; /* from fxModuleRegister, or null */
  const std::string &registered_name() const;
  int32_t registered_kind() const;
  const std::string &description() const; /* fxModuleDescription */
  const std::vector<AccessDecl> &access_decls() const; /* fxModuleAccess calls in order */

  /* ---- scene objects ---- */
  Obj create_object(const std::string &type, const std::string &name); /* name made unique */
  Obj find(const std::string &name) const;  /* exact name, 0 when none */
  std::string name(Obj object) const;
  std::string type(Obj object) const;
  bool exists(Obj object) const;
  std::vector<Obj> objects() const;          /* every object, depth-first, child before sibling */
  std::vector<Obj> roots() const;            /* top-level objects in order */
  std::vector<Obj> children(Obj object) const; /* in order */
  Obj parent(Obj object) const;
  /* Re-parents (appended as last child; 0 = root).  keep_world: adjust static
     values and keys so the world pose stays put.  Refuses cycles (false). */
  bool set_parent(Obj child, Obj parent, bool keep_world = false);
  /* Deletes an object (an instance is destroyed first).  Its children take its
     place among its siblings, in their order, keeping their world pose; it
     leaves its groups, the selection and the data links; references to it
     (saved blocks, popups) then find no object. */
  void delete_object(Obj object);
  /* Gives an object a new name, which must be free: false when it is taken or empty. */
  bool rename(Obj object, const std::string &name);
  Obj current() const;
  void set_current(Obj object);
  const std::vector<Obj> &selection() const;
  void select(Obj object);
  void deselect_all();
  std::string draw_mode(Obj object) const;
  void *type_data(Obj object) const;
  int32_t channel_count(Obj object) const; /* 24, or 12 for sliders and instances */
  std::string channel_name(Obj object, int32_t channel) const; /* fxChannelSetup name, "" */
  int32_t find_channel(Obj object, const std::string &name) const; /* -1 when none */

  /* ---- static values, keys, end behaviour ---- */
  double static_value(Obj object, int32_t channel) const;
  /* Sets the static value (and key 0 of an object whose only key is at frame 0). */
  void set_static(Obj object, int32_t channel, double value);
  int32_t key_count(Obj object) const;
  double key_frame(Obj object, int32_t key) const;
  /* Key at frame (created with the keyed values there when absent); its index. */
  int32_t set_key(Obj object, double frame, int32_t channel, double value, int32_t curve = kCurveSpline);
  double key_value(Obj object, int32_t key, int32_t channel) const;
  void set_key_value(Obj object, int32_t key, int32_t channel, double value);
  int32_t key_curve(Obj object, int32_t key, int32_t channel) const;
  void set_key_curve(Obj object, int32_t key, int32_t channel, int32_t curve);
  int32_t key_inclusion(Obj object, int32_t key) const;
  void set_key_inclusion(Obj object, int32_t key, int32_t mask);
  bool key_marked(Obj object, int32_t key) const; /* marked by fxKeyDelete, not yet swept */
  void delete_key(Obj object, int32_t key);       /* at once (a sole key stays) */
  int32_t channel_end(Obj object, int32_t channel) const;
  void set_channel_end(Obj object, int32_t channel, int32_t end);
  double keyed_value(Obj object, int32_t channel, double frame) const; /* the plain keyed motion */
  Vec3 keyed_world_position(Obj object, double frame) const;
  Mat4 keyed_world_matrix(Obj object, double frame) const;
  std::vector<Mat4> keyed_world_matrices(const std::vector<Obj> &objects, double frame) const; /* one per object */

  /* ---- frames and evaluation ---- */
  double frame() const;         /* current frame */
  void set_frame(double frame); /* sets the current frame only */
  double calc_frame() const;    /* frame being (or last) evaluated */
  bool evaluating() const;
  std::pair<double, double> range() const; /* default 0..60 */
  void set_range(double first, double last);
  double fps() const; /* default 24 */
  void set_fps(double fps);
  /* Sets the current frame, computes every pose afresh at frame, sends message
     10 / 256 to each instance in creation order.  Returns the first nonzero
     answer of the instances (0 when all answered 0). */
  int32_t evaluate(double frame);
  double evaluated(Obj object, int32_t channel) const; /* the kept evaluated pose */
  std::vector<double> evaluated_channels(Obj object) const;
  Vec3 world_position(Obj object) const; /* of the evaluated pose */
  Mat4 world_matrix(Obj object) const;
  std::vector<Mat4> world_matrices(const std::vector<Obj> &objects) const; /* one per object, each level once */
  std::optional<double> fade_weight(Obj object) const; /* last KeyFader weight of the last evaluation */
  std::optional<double> cycle_value(Obj object) const; /* last CycleParam value of the last evaluation */

  /* ---- effect instances ---- */
  Obj create_instance(const std::string &name = ""); /* default: the registered name; sends 11 / 1 */
  int32_t destroy_instance(Obj instance); /* sends 11 / 4, drops its data links, deletes the object */
  const std::vector<Obj> &instances() const; /* in creation order */
  int32_t send(int32_t type, uint64_t subcode, Obj instance, void *data = nullptr); /* raw access call */
  int32_t data_link_count() const; /* live fxChannelDataLink links */

  /* ---- panel ---- */
  int32_t build_panel(Obj instance); /* message 29 / 1 */
  void show(Obj instance);           /* the shown instance; refreshes every shown control */
  Obj shown() const;
  void refresh();                    /* as fxInterfaceUpdate(4, 0) */
  const std::vector<Block> &blocks() const;
  const std::vector<std::pair<std::string, int32_t>> &block_settings() const; /* fxInterfaceBlockSet (mode, block) */
  int32_t find_control(const std::string &block_title, const std::string &label) const; /* 0 when none */
  const Control *control(int32_t handle) const; /* null when none */
  /* Edits as the user would (value stored, then the change event to the shown
     instance, or the given one); the callback's answer, -1 when no control. */
  int32_t set_control_int(int32_t handle, int32_t value, Obj instance = 0);
  int32_t set_control_float(int32_t handle, double value, Obj instance = 0);
  int32_t set_control_text(int32_t handle, const std::string &value, Obj instance = 0);
  int32_t set_control_obj(int32_t handle, Obj value, Obj instance = 0);
  int32_t press(int32_t handle, Obj instance = 0); /* a button: the change event */
  int32_t press(const std::string &block_title, const std::string &label, Obj instance = 0);

  /* ---- groups ---- */
  enum class GroupEnd { Empty, LastMember }; /* fxGroupMemberNext after the last member */
  void set_group_end(GroupEnd mode);  /* default Empty */
  GroupEnd group_end() const;
  int32_t create_group(const std::string &name);
  int32_t find_group(const std::string &name) const; /* 0 when none */
  void add_member(int32_t group, Obj object);
  std::vector<Obj> members(int32_t group) const;
  std::string group_name(int32_t group) const;

  /* ---- messages and commands ---- */
  const std::vector<Message> &messages() const;
  void clear_messages();
  int32_t command(const std::string &text); /* as fxExpressionCompute (0 = done) */

  /* ---- data blocks ---- */
  std::vector<SavedInstance> save_all(); /* 11 / 4096 per instance with its own save context */
  /* 11 / 2048 per instance with a load context over the given blocks (matched
     by position, or by instance handle when equal); the answers. */
  std::vector<int32_t> load_all(const std::vector<SavedInstance> &saved);
  int32_t load_instance(Obj instance, const std::vector<DataBlock> &blocks); /* hand-built context */
  int32_t load_instance(Obj instance, std::vector<DataBlock> &&blocks);      /* the same, the blocks moved in */

  /* ---- call log ---- */
  void set_call_log(bool on); /* off by default */
  bool call_log() const;
  const std::vector<CallRecord> &calls() const;
  std::vector<CallRecord> calls_named(const std::string &name) const;
  size_t count_calls(const std::string &name) const;
  void clear_calls();
  const std::vector<std::string> &unexpected_calls() const; /* always recorded */
  void clear_unexpected();

  struct State;
  State &state(); /* internal */

 private:
  std::unique_ptr<State> s_;
  Host *previous_ = nullptr;
  LookupFilter lookup_filter_;
};

/* Matrix helpers. */
Mat4 mat_identity();
Mat4 mat_mul(const Mat4 &a, const Mat4 &b);
Mat4 mat_inverse(const Mat4 &a); /* general affine inverse */
Vec3 mat_apply(const Mat4 &a, const Vec3 &p);
Mat4 local_matrix(const double *channels); /* T x Ry(h) x Rx(p) x Rz(b) x S from channels 0-8 */
/* heading, pitch, bank of a rotation (columns normalised first). */
Vec3 rotation_angles(const Mat4 &a);

}  // namespace kvh

#endif
