# Walk files from motion capture (kalvern walks from-mocap): the pure core
# everywhere; the reader, which needs assimp, on the native build only (the
# Windows cross builds have no assimp, and leave the command out).
add_library(kvmocap STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mocap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mocap_joints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mocap_contact.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mocap_feet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mocap_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mocap_command.cpp)
target_include_directories(kvmocap PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${cli11_include})
target_link_libraries(kvmocap PUBLIC kalvern_core kvhost)
target_compile_options(kvmocap PRIVATE -Wall -Wextra)
if(NOT WIN32)
  pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
  target_sources(kvmocap PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mocap_read.cpp)
  target_link_libraries(kvmocap PRIVATE PkgConfig::ASSIMP)
  target_compile_definitions(kvmocap PUBLIC KALVERN_HAVE_ASSIMP=1)
endif()
target_link_libraries(kalvern PRIVATE kvmocap)

# The committed walk of the shared recording is what the converter makes of
# it, and a second BVH reader (three.js, run with node) finds the same joint
# positions as ours.
if(AMBLER_TESTS AND NOT WIN32)
  set(mocap_bvh ${CMAKE_SOURCE_DIR}/tests/data/mocap/cmu_131_01_walk.bvh)
  add_test(NAME mocap.walk_is_current
    COMMAND kalvern walks from-mocap ${mocap_bvh} --out ${CMAKE_SOURCE_DIR}/examples/walks/CapturedWalk.txt --check)
  set_tests_properties(mocap.walk_is_current PROPERTIES LABELS "native;mocap")
  find_program(AMBLER_NODE node)
  add_test(NAME mocap.second_reader
    COMMAND ${CMAKE_COMMAND} -DKALVERN=$<TARGET_FILE:kalvern> -DNODE=${AMBLER_NODE} -DBVH=${mocap_bvh}
      -DSCRIPT=${CMAKE_SOURCE_DIR}/tests/mocap_second_reader.mjs -DMODULES=${CMAKE_SOURCE_DIR}/tools/node/node_modules
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/mocap_second_reader
      -P ${CMAKE_CURRENT_LIST_DIR}/mocap_second_reader.cmake)
  set_tests_properties(mocap.second_reader PROPERTIES LABELS "native;mocap" TIMEOUT 300)

  # Variants of the shared recording for the converter's tests: slower,
  # cut, mirrored, shorter, in centimetres (tests/mocap_variants.py).
  set(AMBLER_MOCAP_VARIANTS ${CMAKE_BINARY_DIR}/mocap_variants)
  set(variant_files)
  foreach(v half_speed third_speed cut_mid_stride mirrored shorter centimetres thirty_fps)
    list(APPEND variant_files ${AMBLER_MOCAP_VARIANTS}/${v}.bvh)
  endforeach()
  add_custom_command(OUTPUT ${variant_files}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/mocap_variants.py ${mocap_bvh} ${AMBLER_MOCAP_VARIANTS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/mocap_variants.py ${mocap_bvh}
    COMMENT "Making the variants of the shared motion-capture recording")
  add_custom_target(mocap_variants DEPENDS ${variant_files})
  set_target_properties(mocap_variants PROPERTIES FOLDER_OF_FILES ${AMBLER_MOCAP_VARIANTS})
endif()
