/* Matrices and world transforms: world = parent x T x Ry(h) x Rx(p) x Rz(b) x S. */
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "host_state.h"

namespace kvh {

Mat4 mat_identity() {
  Mat4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

/* r's first N rows and columns: each the sum over a row of a and a column of b, first N terms in order. */
template <int N>
static void multiply_into(const Mat4 &a, const Mat4 &b, Mat4 &r) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      double v = 0;
      for (int k = 0; k < N; ++k) v += a.m[i][k] * b.m[k][j];
      r.m[i][j] = v;
    }
}

Mat4 mat_mul(const Mat4 &a, const Mat4 &b) {
  Mat4 r{};
  multiply_into<4>(a, b, r);
  return r;
}

Mat4 mat_inverse(const Mat4 &a) {
  /* Affine: invert the 3x3 part by cofactors, then the translation. */
  const double(*m)[4] = a.m;
  double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  Mat4 r = mat_identity();
  if (det == 0 || !std::isfinite(det)) return r;
  double id = 1.0 / det;
  r.m[0][0] = c00 * id;
  r.m[1][0] = c01 * id;
  r.m[2][0] = c02 * id;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
  for (int i = 0; i < 3; ++i)
    r.m[i][3] = -(r.m[i][0] * m[0][3] + r.m[i][1] * m[1][3] + r.m[i][2] * m[2][3]);
  return r;
}

Vec3 mat_apply(const Mat4 &a, const Vec3 &p) {
  Vec3 r;
  for (int i = 0; i < 3; ++i) r[i] = a.m[i][0] * p[0] + a.m[i][1] * p[1] + a.m[i][2] * p[2] + a.m[i][3];
  return r;
}

Mat4 rotation_matrix(double h, double p, double b) {
  double ch = std::cos(h), sh = std::sin(h), cp = std::cos(p), sp = std::sin(p), cb = std::cos(b),
         sb = std::sin(b);
  Mat4 r = mat_identity();
  r.m[0][0] = ch * cb + sh * sp * sb;
  r.m[0][1] = -ch * sb + sh * sp * cb;
  r.m[0][2] = sh * cp;
  r.m[1][0] = cp * sb;
  r.m[1][1] = cp * cb;
  r.m[1][2] = -sp;
  r.m[2][0] = -sh * cb + ch * sp * sb;
  r.m[2][1] = sh * sb + ch * sp * cb;
  r.m[2][2] = ch * cp;
  return r;
}

Mat4 local_matrix(const double *c) {
  Mat4 r = rotation_matrix(c[3], c[4], c[5]);
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] *= c[6];
    r.m[i][1] *= c[7];
    r.m[i][2] *= c[8];
    r.m[i][3] = c[i];
  }
  return r;
}

Mat4 rotation_product(const Mat4 &a, const Mat4 &b) {
  /* mat_mul's sums without their last terms, which are 0 for matrices
     without translation and so leave every sum's bits as they are */
  Mat4 r = mat_identity();
  multiply_into<3>(a, b, r);
  return r;
}

Mat4 rotation_only(const Mat4 &a) {
  Mat4 r = mat_identity();
  for (int j = 0; j < 3; ++j) {
    double n = std::sqrt(a.m[0][j] * a.m[0][j] + a.m[1][j] * a.m[1][j] + a.m[2][j] * a.m[2][j]);
    for (int i = 0; i < 3; ++i) r.m[i][j] = n > 0 ? a.m[i][j] / n : (i == j);
  }
  return r;
}

Vec3 rotation_angles(const Mat4 &a) {
  Mat4 r = rotation_only(a);
  double sp = -r.m[1][2];
  sp = sp > 1 ? 1 : (sp < -1 ? -1 : sp);
  double p = std::asin(sp);
  if (std::fabs(sp) > 1 - 1e-12) return {std::atan2(-r.m[2][0], r.m[0][0]), p, 0.0};
  return {std::atan2(r.m[0][2], r.m[2][2]), p, std::atan2(r.m[1][0], r.m[1][1])};
}

/* The channels an object's transform is made of under one source: the
   object's own for the pose and the static values, else the keyed motion at
   t, computed into keyed (only the nine a transform uses). */
static bool has_transform(const Object &o) { return !o.custom && o.count() >= 9; }

static const double *source_channels(const Host::State &s, const Object &o, Source src, double t,
                                     std::vector<double> &keyed) {
  if (!has_transform(o)) return nullptr;
  switch (src) {
    case Source::Evaluated:
      return pose_read(s, o, 0, 9);
    case Source::Keyed:
      keyed.clear();
      for (int32_t c = 0; c < 9; ++c) keyed.push_back(channel_at(o, c, t));
      return keyed.data();
    default:
      return o.statics.data();
  }
}

/* c: the object's first nine channels, or null for an object without a transform of its own. */
static Mat4 local_of(const Object &o, const double *c) {
  return c && has_transform(o) ? local_matrix(c) : mat_identity();
}

Mat4 object_local(const Object &o, const std::vector<double> &c) {
  return local_of(o, c.size() >= 9 ? c.data() : nullptr);
}

/* Serials name world matrices: two worlds with one serial are the same
   bits, so a memo can compare eight bytes rather than a whole matrix.  0 is
   a world nobody named, 1 the identity at the root. */
constexpr uint64_t kUnnamed = 0, kRootSerial = 1;
static uint64_t new_serial(const Host::State &s) { return ++s.last_world_serial; }

/* An object that stands still keeps its last world with what it was made
   of, so that while they stay the same its world costs a few comparisons,
   not six sines and cosines and a product.  Channels read from the
   object's one key are known to be the same while the key is; others are
   compared.  Whether the kept world is the one under parent with the
   channels c: */
static bool kept_world_fits(const Object &o, const Mat4 &parent, uint64_t parent_serial, const double *c) {
  const bool plain = !c || !has_transform(o);
  const bool from_key = !plain && c == o.key_values.data();
  const bool same_parent =
      o.product_valid && ((parent_serial != kUnnamed && parent_serial == o.product_parent_serial) ||
                          std::memcmp(&o.product_parent, &parent, sizeof parent) == 0);
  const bool same_channels =
      plain ? o.product_plain
            : !o.product_plain && ((from_key && o.product_key == o.key_generation) ||
                                   std::memcmp(o.product_channels, c, sizeof o.product_channels) == 0);
  if (!(same_parent && same_channels)) return false;
  o.product_parent_serial = parent_serial;
  o.product_key = from_key ? o.key_generation : 0;
  return true;
}

/* The kept world of a still object under parent with its channels c, made
   anew when it does not fit; the answer is its serial. */
static uint64_t still_world(const Host::State &s, const Object &o, const Mat4 &parent, uint64_t parent_serial,
                            const double *c) {
  if (kept_world_fits(o, parent, parent_serial, c)) return o.product_serial;
  const bool plain = !c || !has_transform(o);
  o.product = mat_mul(parent, local_of(o, plain ? nullptr : c));
  o.product_parent = parent;
  o.product_plain = plain;
  if (!plain) std::memcpy(o.product_channels, c, sizeof o.product_channels);
  o.product_valid = true;
  o.product_serial = new_serial(s);
  o.product_parent_serial = parent_serial;
  o.product_key = !plain && c == o.key_values.data() ? o.key_generation : 0;
  return o.product_serial;
}

/* The world of o under a parent world with o's channels c, into out (which
   may be the parent world itself), for a read that caches nothing; the
   answer is out's serial.  While a still object's kept world is this
   evaluation's cached world, another frame's world is not kept in its
   place. */
static uint64_t world_into(const Host::State &s, const Object &o, const Mat4 &parent, uint64_t parent_serial,
                           const double *c, Mat4 &out) {
  const bool in_use = o.world_is_product && o.world_epoch == s.world_epoch;
  if (!(o.indexed && o.still) || (in_use && !kept_world_fits(o, parent, parent_serial, c))) {
    out = mat_mul(parent, local_of(o, c && has_transform(o) ? c : nullptr));
    return new_serial(s);
  }
  const uint64_t serial = still_world(s, o, parent, parent_serial, c);
  out = o.product;
  return serial;
}

/* The world cached for this evaluation: an object that stands still has it
   in its kept world. */
static const Mat4 &cached_world(const Object &o) { return o.world_is_product ? o.product : o.world; }

/* Multiplies down from the root, a loop rather than a recursion per level:
   hierarchies may be thousands of levels deep.  Under the pose, from the
   nearest ancestor whose world is still cached, caching each on the way.
   The answer is a cached world, or scratch when nothing is cached. */
const Mat4 &world_of_chain(const Host::State &s, const Object *o, Source src, double t, Mat4 &scratch) {
  /* The objects from o up to the nearest cached world: a few levels in a
     local array, a deeper chain in a vector kept for it. */
  constexpr size_t kNear = 16;
  const Object *near[kNear];
  size_t n = 0;
  static thread_local std::vector<const Object *> deep;
  bool cached = src == Source::Evaluated;
  for (; o && !(cached && o->world_epoch == s.world_epoch); o = s.get(o->parent)) {
    if (n < kNear) {
      near[n] = o;
    } else {
      if (n == kNear) deep.assign(near, near + kNear);
      deep.push_back(o);
    }
    ++n;
  }
  const Object *const *chain = n <= kNear ? near : deep.data();
  static const Mat4 identity = mat_identity();
  const Mat4 *w = o ? &cached_world(*o) : &identity;
  uint64_t serial = o ? o->world_serial : kRootSerial;
  std::vector<double> keyed;
  for (size_t i = n; i-- > 0;) {
    const Object &c = *chain[i];
    const double *channels = source_channels(s, c, src, t, keyed);
    if (!cached) {
      serial = world_into(s, c, *w, serial, channels, scratch);
      w = &scratch;
      continue;
    }
    if (c.indexed && c.still) {
      c.world_serial = still_world(s, c, *w, serial, channels);
      c.world_is_product = true;
    } else {
      /* A cached world keeps its serial while its bits stay the same, as a
         moving object's do from one evaluation of a frame to the next. */
      Mat4 fresh = mat_mul(*w, local_of(c, channels && has_transform(c) ? channels : nullptr));
      if (c.world_is_product || c.world_serial == kUnnamed || std::memcmp(&fresh, &c.world, sizeof fresh) != 0) {
        c.world = fresh;
        c.world_serial = new_serial(s);
      }
      c.world_is_product = false;
    }
    c.world_epoch = s.world_epoch;
    w = &cached_world(c);
    serial = c.world_serial;
  }
  return *w;
}

bool still_world_translation(const Host::State &s, const Object &o, const Object *parent, double *xyz) {
  if (o.world_epoch == s.world_epoch || !(o.indexed && o.still)) return false;
  if (parent && parent->world_epoch != s.world_epoch) return false;
  /* world_of_chain's step for a still object below a cached world */
  static constexpr Mat4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  std::vector<double> unused; /* only keyed reads fill it */
  const double *channels = source_channels(s, o, Source::Evaluated, 0, unused);
  o.world_serial = still_world(s, o, parent ? cached_world(*parent) : identity,
                               parent ? parent->world_serial : kRootSerial, channels);
  o.world_is_product = true;
  o.world_epoch = s.world_epoch;
  for (int i = 0; i < 3; ++i) xyz[i] = o.product.m[i][3];
  return true;
}

Mat4 parent_world(const Host::State &s, const Object &o, Source src, double t) {
  Mat4 scratch;
  return world_of_chain(s, s.get(o.parent), src, t, scratch);
}

Mat4 world_from(const Host::State &s, Obj h, Source src, double t) {
  Mat4 scratch;
  return world_of_chain(s, s.get(h), src, t, scratch);
}

void world_translation(const Host::State &s, Obj h, Source src, double t, double *xyz) {
  Mat4 scratch;
  const Mat4 &w = world_of_chain(s, s.get(h), src, t, scratch);
  for (int i = 0; i < 3; ++i) xyz[i] = w.m[i][3];
}

std::vector<Mat4> worlds_from(const Host::State &s, const std::vector<Obj> &objects, Source src, double t) {
  /* Each object's world once: a row of objects chained below each other
     costs one multiplication per object, not one per object and level. */
  std::vector<Mat4> out;
  out.reserve(objects.size());
  if (src == Source::Evaluated) { /* the cached worlds do the same */
    for (Obj h : objects) out.push_back(world_from(s, h, src, t));
    return out;
  }
  std::unordered_map<Obj, std::pair<Mat4, uint64_t>> known;
  std::vector<const Object *> chain;
  std::vector<double> keyed;
  for (Obj h : objects) {
    chain.clear();
    const Object *o = s.get(h);
    Mat4 w = mat_identity();
    uint64_t serial = kRootSerial;
    for (; o; o = s.get(o->parent)) {
      auto it = known.find(o->handle);
      if (it != known.end()) {
        w = it->second.first;
        serial = it->second.second;
        break;
      }
      chain.push_back(o);
    }
    for (size_t i = chain.size(); i-- > 0;) {
      serial = world_into(s, *chain[i], w, serial, source_channels(s, *chain[i], src, t, keyed), w);
      known.emplace(chain[i]->handle, std::make_pair(w, serial));
    }
    out.push_back(w);
  }
  return out;
}

static void write_local_into(double *c, size_t size, const Mat4 &l) {
  if (size < 9) return;
  for (int i = 0; i < 3; ++i) c[i] = l.m[i][3];
  Vec3 a = rotation_angles(l);
  for (int i = 0; i < 3; ++i) c[3 + i] = a[i];
  for (int j = 0; j < 3; ++j)
    c[6 + j] = std::sqrt(l.m[0][j] * l.m[0][j] + l.m[1][j] * l.m[1][j] + l.m[2][j] * l.m[2][j]);
}
void write_local(std::vector<double> &c, const Mat4 &l) { write_local_into(c.data(), c.size(), l); }
void write_local(EvalVector<double> &c, const Mat4 &l) { write_local_into(c.data(), c.size(), l); }

Mat4 Host::world_matrix(Obj object) const { return world_from(*s_, object, Source::Evaluated, 0); }
Vec3 Host::world_position(Obj object) const {
  Mat4 m = world_matrix(object);
  return {m.m[0][3], m.m[1][3], m.m[2][3]};
}
Mat4 Host::keyed_world_matrix(Obj object, double frame) const {
  return world_from(*s_, object, Source::Keyed, frame);
}
std::vector<Mat4> Host::world_matrices(const std::vector<Obj> &objects) const {
  return worlds_from(*s_, objects, Source::Evaluated, 0);
}
std::vector<Mat4> Host::keyed_world_matrices(const std::vector<Obj> &objects, double frame) const {
  return worlds_from(*s_, objects, Source::Keyed, frame);
}
Vec3 Host::keyed_world_position(Obj object, double frame) const {
  Mat4 m = keyed_world_matrix(object, frame);
  return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

}  // namespace kvh
