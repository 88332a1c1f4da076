# The motion-capture converter against the shared recording: the committed
# walk is what the converter makes of it, and a second BVH reader (three.js,
# run with node) finds the same joint positions as ours.
if(NOT WIN32 AND TARGET kalvern AND TARGET kvmocap)
  set(mocap_bvh ${CMAKE_CURRENT_SOURCE_DIR}/data/mocap/cmu_131_01_walk.bvh)
  add_test(NAME mocap.walk_is_current
    COMMAND kalvern walks from-mocap ${mocap_bvh} --out ${CMAKE_SOURCE_DIR}/examples/walks/CapturedWalk.txt --check)
  set_tests_properties(mocap.walk_is_current PROPERTIES LABELS "native;mocap")
  find_program(AMBLER_NODE node)
  add_test(NAME mocap.second_reader
    COMMAND ${CMAKE_COMMAND} -DKALVERN=$<TARGET_FILE:kalvern> -DNODE=${AMBLER_NODE} -DBVH=${mocap_bvh}
      -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/mocap_second_reader.mjs -DMODULES=${CMAKE_SOURCE_DIR}/tools/node/node_modules
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/mocap_second_reader
      -P ${CMAKE_CURRENT_SOURCE_DIR}/mocap_second_reader.cmake)
  set_tests_properties(mocap.second_reader PROPERTIES LABELS "native;mocap" TIMEOUT 300)

  # Variants of the shared recording for the converter's tests: slower,
  # cut, mirrored, shorter, in centimetres (tests/mocap_variants.py).
  set(AMBLER_MOCAP_VARIANTS ${CMAKE_BINARY_DIR}/mocap_variants)
  set(variant_files)
  foreach(v half_speed third_speed cut_mid_stride mirrored shorter centimetres thirty_fps)
    list(APPEND variant_files ${AMBLER_MOCAP_VARIANTS}/${v}.bvh)
  endforeach()
  add_custom_command(OUTPUT ${variant_files}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/mocap_variants.py ${mocap_bvh} ${AMBLER_MOCAP_VARIANTS}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mocap_variants.py ${mocap_bvh}
    COMMENT "Making the variants of the shared motion-capture recording")
  add_custom_target(mocap_variants DEPENDS ${variant_files})
  # The converter's tests in the test program read them.
  add_dependencies(ambler_tests mocap_variants)
  target_compile_definitions(ambler_tests_settings INTERFACE AMBLER_MOCAP_VARIANTS="${AMBLER_MOCAP_VARIANTS}")
endif()
