/* Numeric helpers of the walk: no host calls, same results in every build. */
#ifndef AMBLER_MOTION_MATH_H
#define AMBLER_MOTION_MATH_H

/* value below low (or not a number) gives low, above high gives high. */
double clamp(double value, double low, double high);

/* 0 up to x = 0, 1 from x = 1, an S-curve with level ends between. */
double smoothstep(double x);

/* Heading that looks along the horizontal offset (dx, dz); dy is unused.
   An offset along +Z gives about pi, which is what an object facing -Z at
   heading 0 needs. */
double heading_toward(double dx, double dy, double dz);

/* The way a body faces while it stands on a pair of markers (pair_facing). */
struct PairFacing {
  double way[2];      /* (x, z): travel plus stance; 0 when marking time */
  double stance[2];   /* (x, z): the stance alone, every offset counted in full */
  double travel_share; /* |travel| / (|travel| + |stance|), 0 to 1 */
};

/* The way a body faces while it stands on the pair of markers a, b (one
   foot each; a_is_left tells which is the left foot's), with `before` and
   `after` the markers either side in walking order: the sum of the travel
   (the two feet's steps across the pair) and the stance turned a quarter to
   the front (the feet's sideways offsets from the other foot's spots either
   side).  On a straight walk both point along it; turning on the spot the
   steps cancel and the stance leads; with the markers on one line the
   travel does.  A foot's offset counts only as far as the other foot moves:
   marking time, the offset is the stagger of the feet and tells no way. */
void pair_facing(const double before[3], const double a[3], const double b[3], const double after[3],
                 int a_is_left, PairFacing *out);

/* Cubic Hermite curve from p0 (s = 0) to p1 (s = 1) with tangents averaged
   from the neighbouring chords; out may not alias the inputs. */
void catmull_rom_segment(double s, const double prev[3], const double p0[3], const double p1[3],
                         const double next[3], double out[3]);

/* The derivative of catmull_rom_segment with respect to s, at s. */
void catmull_rom_tangent(double s, const double prev[3], const double p0[3], const double p1[3],
                         const double next[3], double out[3]);

/* One coordinate of the same curve, with each end's tangent held to 0 where
   the chords beside that end rise and fall (or one is flat) and to three
   times the shorter chord otherwise: the curve then stays between p0 and p1,
   never dipping below a floor before a rise.  Where no tangent is held it
   gives catmull_rom_segment's value to the last bit. */
double monotone_segment(double s, double prev, double p0, double p1, double next);

#endif
