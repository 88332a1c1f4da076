/* The moments a foot leaves its marker and lands on the next, as the
   stride clock's phase brings them near: what the legs' reach is judged at
   before and after them (leg_reach.h). */
#ifndef AMBLER_FOOT_MOMENTS_H
#define AMBLER_FOOT_MOMENTS_H

struct StrideWindow;

/* A foot's lift-off or landing as place_feet last saw it coming or going:
   the marker it lifts off or lands on, how near the moment is (1 at it,
   easing to 0 a quarter stride before and after; 0 otherwise) and how far
   the Master's path moves from now to that moment, and how many strides
   of the clock lie between (below 0: the moment has passed). */
struct FootMoment {
  double marker[3];
  double near;
  double path_to[3];
  double strides_to;
};
struct PlacedFoot {
  FootMoment lift, land;
  double weight; /* its fade weight: 0 planted (or no fade), 1 in the walk's own motion */
};
extern PlacedFoot PlacedFeet[2];

/* Notes both feet's moments for the phase p of the window (at: the world
   positions of m0 to m4), with the stride count, the release shift r and
   the place shift g as the feet are placed with them.  The fade weights
   are place_feet's to note. */
void note_foot_moments(const StrideWindow *window, const double (*at)[3], double p, double stride_total,
                       double r, double g);

#endif
