// Faults the validator and the fuzz targets found, each kept as a case.
#include <cmath>
#include <set>

#include "support/import_fixture.h"

namespace {

using ValidateFindings = ImportTest;

// A root rest height so small that the walk's values scaled to the rig no
// longer fit a float: the records are taken as damaged and write no key,
// rather than keys holding infinities.
TEST_F(ValidateFindings, TinyRestHeightWritesNoInfiniteKeys) {
  for (const char *height : {"1e-45", "1e-38"}) {
    SCOPED_TRACE(height);
    std::string text = "Character_Root RestChannels 24 0 " + std::string(height) + "\nBeginKeyframe 2 24\n" +
                       key_record(0, {0.5, 1.2, 0.3, 0.1, 0, 0}) + key_record(10, {0.5, 1.0, 0.3, 0.1, 0, 0}) +
                       "Character_Foot_L BeginKeyframe 1 24\n" + key_record(5, {0.1, 0.1, 0.0, 0, 0, 0}) +
                       "EndModuleData\n";
    ASSERT_EQ(press_with(write("tiny.txt", text)), 0);
    for (kvh::Obj o : host.objects())
      for (int32_t k = 0; k < host.key_count(o); ++k)
        for (int32_t c = 0; c < 6; ++c)
          EXPECT_TRUE(std::isfinite(host.key_value(o, k, c))) << host.name(o) << " key " << k << " channel " << c;
    kvh::Obj cog = host.find("COGProxy");
    ASSERT_NE(cog, 0);
    EXPECT_EQ(host.key_count(cog), 1); // only the key it was born with
  }
}

// Thousands of markers from one press of Generate: each new "FootStep" gets
// its own name without the host scanning the scene once per candidate name.
TEST_F(ValidateFindings, GenerateThousandsOfStepsEnds) {
  kvh::Obj steps = make("Footsteps");
  ASSERT_EQ(host.set_control_obj(rig("Footsteps"), steps, inst), 0);
  ASSERT_EQ(host.set_control_int(rig("Step Amount"), 2000, inst), 0);
  ASSERT_EQ(host.press("Ambler", "Generate", inst), 0);
  std::vector<kvh::Obj> markers = chain(steps);
  EXPECT_GE(markers.size(), 2000u);
  std::set<std::string> names;
  for (kvh::Obj m : markers) names.insert(host.name(m));
  EXPECT_EQ(names.size(), markers.size());
}

}  // namespace
