# The scene scripts of examples/scenes/ run as tests with kalvern: natively
# against each plug-in flavour, under Wine (kalvern.exe) against the DLL.
# Each scene asserts its own walk measures and stops with a message when one
# does not hold.  A row: test name, script, then -D settings.
set(AMBLER_SCENES
  "speed_0_1|steady_speed.kvs|speed=0.1"
  "speed_0_5|steady_speed.kvs|speed=0.5"
  "speed_1_0|steady_speed.kvs|speed=1.0"
  "speed_2_0|steady_speed.kvs|speed=2.0"
  "speed_step|speed_step.kvs"
  "speed_zero|speed_zero.kvs"
  "negative_from_start|negative_speed.kvs|turn=0"
  "negative_after_walking|negative_speed.kvs|turn=60"
  "quarter_circle|hand_markers.kvs|markers=quarter_circle_markers.kvs|scene=quarter_circle"
  "s_curve|hand_markers.kvs|markers=s_curve_markers.kvs|scene=s_curve"
  "heading_band|hand_markers.kvs|markers=heading_band_markers.kvs|scene=heading_band"
  "march_in_place|march_in_place.kvs"
  "twelve_walks|twelve_walks.kvs"
  "any_object|any_object.kvs"
)
set(scene_dir ${CMAKE_SOURCE_DIR}/examples/scenes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scene_dir})
foreach(flavour IN LISTS AMBLER_TEST_PLUGINS)
  foreach(row IN LISTS AMBLER_SCENES)
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row name script)
    set(defines "")
    foreach(d IN LISTS row)
      list(APPEND defines -D ${d})
    endforeach()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/scenes/${flavour}/${name})
    if(WIN32)
      add_test(NAME ${flavour}.wine.scene.${name}
        COMMAND ${AMBLER_WINE} $<TARGET_FILE:kalvern> run Z:${scene_dir}/${script}
          --plugin Z:$<TARGET_FILE:${flavour}> --out Z:${out} --no-picture ${defines})
      set_tests_properties(${flavour}.wine.scene.${name} PROPERTIES
        ENVIRONMENT "${AMBLER_WINE_ENV}" LABELS "wine;scene;${flavour}" FIXTURES_REQUIRED wine TIMEOUT 600)
    else()
      add_test(NAME ${flavour}.scene.${name}
        COMMAND $<TARGET_FILE:kalvern> run ${scene_dir}/${script}
          --plugin $<TARGET_FILE:${flavour}> --out ${out} --no-picture ${defines})
      set_tests_properties(${flavour}.scene.${name} PROPERTIES
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        LABELS "native;scene;${flavour}" TIMEOUT 600)
    endif()
  endforeach()
endforeach()
