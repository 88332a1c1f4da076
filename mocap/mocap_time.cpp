// A recorded cycle's time made the stride clock's: loops closed, angles
// continuous, the swings moved to where the clock lets the feet move, and
// the cycle sampled at its keys (see mocap.h).
#include <algorithm>
#include <cmath>

#include "mocap.h"
#include "mocap_geometry.h"

namespace kalvern::mocap {

void close_loop(std::vector<double> &v) {
  if (v.size() < 2) return;
  size_t n = v.size() - 1;
  double drift = v[n] - v[0];
  for (size_t i = 1; i <= n; ++i) v[i] -= drift * static_cast<double>(i) / static_cast<double>(n);
  v[n] = v[0];
}

void close_loop_where_moving(std::vector<double> &v, size_t keep, const std::vector<bool> &only) {
  if (v.size() < 2) return;
  size_t n = v.size() - 1;
  bool masked = only.size() == v.size();
  if (masked && std::find(only.begin() + 1, only.end(), true) == only.end()) masked = false;
  auto counts = [&](size_t i) { return !masked || only[i]; };
  double drift = v[n] - v[0], total = 0;
  size_t steps = 0;
  for (size_t i = 1; i <= n; ++i)
    if (counts(i)) total += std::abs(v[i] - v[i - 1]), ++steps;
  // A little of the drift goes evenly, so a channel that never moves still closes.
  double even = 0.01 * total / static_cast<double>(steps) + 1e-12;
  total += even * static_cast<double>(steps);
  std::vector<double> moved(n + 1, 0.0);
  for (size_t i = 1; i <= n; ++i) moved[i] = moved[i - 1] + (counts(i) ? (std::abs(v[i] - v[i - 1]) + even) / total : 0.0);
  double at_keep = moved[std::min(keep, n)];
  for (size_t i = 0; i <= n; ++i) v[i] -= drift * (moved[i] - at_keep);
  v[n] = v[0];
}

std::vector<double> resample(const std::vector<double> &v, int keys) {
  std::vector<double> out;
  if (v.empty() || keys < 1) return out;
  double n = static_cast<double>(v.size() - 1);
  for (int k = 0; k <= keys; ++k) {
    if (k == keys) {
      out.push_back(out.front());
      break;
    }
    double x = n * k / keys;
    size_t i = static_cast<size_t>(std::floor(x));
    if (i >= v.size() - 1) {
      out.push_back(v.back());
      continue;
    }
    double u = x - static_cast<double>(i);
    out.push_back(v[i] + (v[i + 1] - v[i]) * u);
  }
  return out;
}

void unwrap(std::vector<double> &a) {
  for (size_t i = 1; i < a.size(); ++i) {
    double d = a[i] - a[i - 1];
    a[i] -= 2.0 * kPi * std::nearbyint(d / (2.0 * kPi));
  }
}

std::optional<Swing> swing_in(const FootContacts &foot, int from, int to) {
  int n = to - from;
  if (n < 2 || from < 0 || to > static_cast<int>(foot.down.size())) return std::nullopt;
  auto down = [&](int i) { return static_cast<bool>(foot.down[from + ((i % n) + n) % n]); };
  auto heel = [&](int i) { return static_cast<bool>(foot.on[kHeel][from + ((i % n) + n) % n]); };
  int lift = -1, land = -1, lifts = 0, lands = 0;
  for (int i = 0; i < n; ++i) {
    if (down(i - 1) && !down(i)) lift = i, ++lifts;
    if (!down(i - 1) && down(i)) land = i, ++lands;
  }
  if (lifts != 1 || lands != 1) return std::nullopt;
  // Events fall between samples: the foot leaves after its last sample down
  // and lands before its first one down again.
  Swing s;
  s.lift = lift - 0.5;
  s.land = (land > lift ? land : land + n) - 0.5;
  s.heel_off = s.lift;
  for (int i = lift - 1; i > lift - n && down(i); --i)
    if (heel(i)) {
      s.heel_off = i + 0.5;
      break;
    }
  if (s.lift < 0) s.lift += n, s.land += n, s.heel_off += n;
  return s;
}

double clock_carry(double p) {
  // Along the walk the foot leaves its marker at 0 and lands on the next at
  // 1; the body, beside which a fade of 1 holds the foot, goes from a quarter
  // to three quarters of that step while the foot swings (p 0 to 0.5).
  const double r = kClockRelease;
  if (p <= r) return 0.0;
  if (p <= 0.25) return (p - r) / (0.25 - r) * (0.25 + p);
  if (p < 0.5) return 1.0 + 4.0 * (0.5 - p) * (p - 0.75);
  return 1.0;
}

namespace {

// A foot's distance along the walk at a sample position, the cycle repeating
// one stride further each time round.
double along_at(const std::vector<double> &d, double x) {
  double n = static_cast<double>(d.size() - 1);
  double k = std::floor(x / n), xr = x - k * n;
  size_t j = std::min(static_cast<size_t>(xr), d.size() - 2);
  return d[j] + (d[j + 1] - d[j]) * (xr - static_cast<double>(j)) + k * (d.back() - d.front());
}

// The sample position between x0 and x1 where the foot has covered a share
// of its way from x0 to x1 (its recorded distance made never to go back).
double where_covered(const std::vector<double> &d, double x0, double x1, double share) {
  std::vector<double> xs{x0}, ds{along_at(d, x0)};
  for (double x = std::floor(x0) + 1; x < x1; x += 1) xs.push_back(x), ds.push_back(std::max(ds.back(), along_at(d, x)));
  xs.push_back(x1), ds.push_back(std::max(ds.back(), along_at(d, x1)));
  double total = ds.back() - ds.front();
  if (!(total > 0)) return x0 + (x1 - x0) * share;
  double want = ds.front() + share * total;
  for (size_t i = 1; i < xs.size(); ++i)
    if (ds[i] >= want) {
      double span = ds[i] - ds[i - 1];
      return span > 0 ? xs[i - 1] + (xs[i] - xs[i - 1]) * (want - ds[i - 1]) / span : xs[i - 1];
    }
  return x1;
}

}  // namespace

std::vector<double> swing_warp(const Swing &left, const Swing &right, int n, int keys,
                               const std::vector<double> &left_along, const std::vector<double> &right_along,
                               Timing timing) {
  std::vector<double> none;
  if (n < 4 || keys < 4) return none;
  double dn = n;
  double ol = left.lift, sl = left.land;
  // The right foot's events after the left's landing, within one cycle of it.
  double shift = std::floor((sl - right.lift) / dn) + 1;
  double orr = right.lift + shift * dn, sr = right.land + shift * dn;
  if (!(ol < sl && sl < orr && orr < sr && sr < ol + dn)) return none;
  const double rel = kClockRelease;
  // Control points: recorded positions x and the clock's phases u they fall
  // on.  The whole foot leaves the ground where the clock releases it: its
  // heel has risen while the clock still held it planted.
  std::vector<double> x, u;
  int swing_l = -1, swing_r = -1; // the segments that are swings
  if (timing == kLeftFootTime) {
    x = {ol, sl, ol + dn}, u = {rel, 0.5, 1.0 + rel}, swing_l = 0;
  } else if (timing == kRightFootTime) {
    x = {orr, sr, orr + dn}, u = {0.5 + rel, 1.0, 1.5 + rel}, swing_r = 0;
  } else {
    x = {ol, sl, orr, sr, ol + dn};
    u = {rel, 0.5, 0.5 + rel, 1.0, 1.0 + rel};
    swing_l = 0, swing_r = 2;
  }
  bool carried = left_along.size() == static_cast<size_t>(n) + 1 && right_along.size() == left_along.size();
  int last = static_cast<int>(u.size()) - 2;
  std::vector<double> at;
  for (int k = 0; k <= keys; ++k) {
    double t = static_cast<double>(k % keys) / keys;
    while (t < u[0]) t += 1.0;
    int i = 0;
    while (i < last && t >= u[i + 1]) ++i;
    double span = u[i + 1] - u[i];
    double share = span > 0 ? (t - u[i]) / span : 0.0;
    double pos = x[i] + (x[i + 1] - x[i]) * share;
    if (carried && (i == swing_l || i == swing_r) && span > 0) {
      // In its swing the foot goes as far along its step as the clock has carried it.
      double half = i == swing_l ? 0.0 : 0.5, from = clock_carry(u[i] - half);
      share = (clock_carry(t - half) - from) / (1.0 - from);
      pos = where_covered(i == swing_l ? left_along : right_along, x[i], x[i + 1], share);
    }
    pos = std::fmod(pos, dn);
    if (pos < 0) pos += dn;
    at.push_back(pos);
  }
  return at;
}

std::vector<double> sample_at(const std::vector<double> &v, const std::vector<double> &at, int keys) {
  if (at.empty()) return resample(v, keys);
  std::vector<double> out;
  size_t n = v.size() - 1;
  for (size_t k = 0; k < at.size(); ++k) {
    if (k + 1 == at.size() && k > 0) {
      out.push_back(out.front());
      break;
    }
    double x = std::clamp(at[k], 0.0, static_cast<double>(n));
    size_t j = std::min(static_cast<size_t>(x), n - 1);
    out.push_back(v[j] + (v[j + 1] - v[j]) * (x - static_cast<double>(j)));
  }
  return out;
}

}  // namespace kalvern::mocap
