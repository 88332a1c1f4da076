# The scene scripts of examples/scenes/ run as tests with kalvern: natively
# against each plug-in flavour, under Wine (kalvern.exe) against the DLL.
# Each scene asserts its own walk measures and stops with a message when one
# does not hold.  A row: test name, script, then -D settings.  The scenes
# awaiting their mend (the second list) run as NAME.scene.awaiting.ROW.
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
  "wide_stance|wide_stance.kvs"
  # Scenes that meet the walk's goals.
  # On stairs, uneven ground and long steps the body comes down so that no leg reaches past
  # 1.02 times its length (before: 1.05, 1.05 and 1.08).  Up the stairs a foot rises over a few
  # frames, no faster than a foot moves on level ground at this speed (about 0.18 a frame; up to
  # 0.29 before, when it rose a whole tread in the frame the walk let it go).
  "stairs|goal_markers.kvs|markers=stairs_markers.kvs|scene=stairs|goals=straight_goals.kvs|foot_jump=0.2"
  "uneven|goal_markers.kvs|markers=uneven_markers.kvs|scene=uneven|goals=straight_goals.kvs"
  "long_short|goal_markers.kvs|markers=long_short_markers.kvs|scene=long_short|goals=straight_goals.kvs|master_jump=0.12|foot_jump=0.35"
  "u_turn|goal_markers.kvs|markers=u_turn_markers.kvs|scene=u_turn"
  "start_stop|start_stop.kvs"
  "straight_walk|straight_walk.kvs"
  "corner|goal_markers.kvs|markers=corner_markers.kvs|scene=corner"
  "circle|goal_markers.kvs|markers=circle_markers.kvs|scene=circle|heading=5"
  # On the spot the body sways 2 cm across between its feet, faster than 1 mm a frame, while
  # it faces across them: that sway is no travel to face, so the heading is held to the
  # travel on the walk in only (to frame 40); the turn itself asserts no snap and no crossing.
  "spot_turn|goal_markers.kvs|markers=spot_turn_markers.kvs|scene=spot_turn|heading_until=40"
  # the demo: skate by contact on 1.6 % of its contact frames (27.4 % before the sample walks' foot roll)
  "demo_skate|demo_goals.kvs"
)
# Scenes awaiting their mend: each asserts the walk's goals (goals.kvs,
# straight_goals.kvs) and fails on today's plug-in, so it runs with WILL_FAIL:
# it passes while it fails, and fails once the mend makes it pass.  The
# mend's developer moves it into the list above.  Today's figures:
set(AMBLER_SCENES_AWAITING
)

set(scene_dir ${CMAKE_SOURCE_DIR}/examples/scenes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scene_dir})
foreach(flavour IN LISTS AMBLER_TEST_PLUGINS)
  foreach(list IN ITEMS AMBLER_SCENES AMBLER_SCENES_AWAITING)
    foreach(row IN LISTS ${list})
      string(REPLACE "|" ";" row "${row}")
      list(POP_FRONT row name script)
      set(defines "")
      foreach(d IN LISTS row)
        list(APPEND defines -D ${d})
      endforeach()
      set(kind scene)
      set(labels scene)
      if(list STREQUAL "AMBLER_SCENES_AWAITING")
        set(kind scene.awaiting)
        set(labels "scene;awaiting")
      endif()
      set(out ${CMAKE_CURRENT_BINARY_DIR}/scenes/${flavour}/${kind}/${name})
      if(WIN32)
        set(test ${flavour}.wine.${kind}.${name})
        add_test(NAME ${test}
          COMMAND ${AMBLER_WINE} $<TARGET_FILE:kalvern> run Z:${scene_dir}/${script}
            --plugin Z:$<TARGET_FILE:${flavour}> --out Z:${out} --no-picture ${defines})
        set_tests_properties(${test} PROPERTIES
          ENVIRONMENT "${AMBLER_WINE_ENV}" LABELS "wine;${labels};${flavour}" FIXTURES_REQUIRED wine TIMEOUT 600)
      else()
        set(test ${flavour}.${kind}.${name})
        add_test(NAME ${test}
          COMMAND $<TARGET_FILE:kalvern> run ${scene_dir}/${script}
            --plugin $<TARGET_FILE:${flavour}> --out ${out} --no-picture ${defines})
        set_tests_properties(${test} PROPERTIES
          ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          LABELS "native;${labels};${flavour}" TIMEOUT 600)
      endif()
      if(list STREQUAL "AMBLER_SCENES_AWAITING")
        set_tests_properties(${test} PROPERTIES WILL_FAIL TRUE)
      endif()
    endforeach()
  endforeach()
endforeach()

# Their pieces (included, never run alone) say so in their first line.
add_test(NAME scenes.pieces_marked
  COMMAND ${CMAKE_COMMAND} -DSCENES=${scene_dir} "-DRUN=${AMBLER_SCENES};${AMBLER_SCENES_AWAITING}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/example_pieces_test.cmake)
set_tests_properties(scenes.pieces_marked PROPERTIES LABELS scene)
