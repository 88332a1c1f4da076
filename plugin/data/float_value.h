/* Values the module keeps as 32-bit floats while it computes in doubles. */
#ifndef AMBLER_FLOAT_VALUE_H
#define AMBLER_FLOAT_VALUE_H

/* `value` rounded to the nearest 32-bit float, as a double.  The float goes
   through a volatile store and load, which no optimiser may leave out: GCC
   12 at -O2 and above vectorises a row of double-to-float-to-double
   conversions and then folds each pair away, so a plain cast handed on the
   unrounded double.  `value` must lie within the float range. */
inline double rounded_to_float(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}

#endif
