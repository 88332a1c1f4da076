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

/* Cubic Hermite curve from p0 (s = 0) to p1 (s = 1) with tangents averaged
   from the neighbouring chords; out may not alias the inputs. */
void catmull_rom_segment(double s, const double prev[3], const double p0[3], const double p1[3],
                         const double next[3], double out[3]);

/* One coordinate of the same curve, with each end's tangent held to 0 where
   the chords beside that end rise and fall (or one is flat) and to three
   times the shorter chord otherwise: the curve then stays between p0 and p1,
   never dipping below a floor before a rise.  Where no tangent is held it
   gives catmull_rom_segment's value to the last bit. */
double monotone_segment(double s, double prev, double p0, double p1, double next);

#endif
