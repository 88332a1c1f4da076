// kalvern compare: numbers within the tolerance agree; NaN agrees with NaN
// and an infinity with the same infinity, so a file always agrees with itself.
#include <gtest/gtest.h>

#include "compare.h"

TEST(CliCompare, NumbersNanAndInfinities) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"f,x\n1,0.5\n", "f,x\n1,0.5\n", true},
      {"f,x\n1,0.5\n", "f,x\n1,0.6\n", false},
      {"f,x\n1,nan\n", "f,x\n1,nan\n", true},
      {"f,x\n1,nan\n", "f,x\n1,-nan\n", true},
      {"f,x\n1,nan\n", "f,x\n1,0\n", false},
      {"f,x\n1,0\n", "f,x\n1,nan\n", false},
      {"f,x\n1,inf\n", "f,x\n1,inf\n", true},
      {"f,x\n1,inf\n", "f,x\n1,-inf\n", false},
      {"f,x\n1,inf\n", "f,x\n1,1e308\n", false},
  };
  for (const Case &c : cases) {
    kalvern::Comparison r = kalvern::compare_csv(c.a, c.b, 1e-9);
    EXPECT_EQ(r.same, c.same) << c.a << " against " << c.b << ": " << r.first_difference;
  }
}
