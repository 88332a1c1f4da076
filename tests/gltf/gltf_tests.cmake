# The 3D exports checked by programs nobody here wrote: Khronos's glTF
# validator and headless Chromium (node, tools/node), and assimp.  Natively
# only: the Windows builds skip the exports.  A fixture writes the files: the
# demo, the any-object scene of any_object.kvs, the demo's character up the
# steps of stairs.kvs and a scene without frames.
if(WIN32 OR NOT TARGET kalvern)
  return()
endif()
find_program(AMBLER_NODE node)
find_program(AMBLER_ASSIMP assimp)
set(AMBLER_PYTHON /usr/bin/python3) # Debian's, which these checks need nothing more of
if(NOT AMBLER_NODE OR NOT AMBLER_ASSIMP)
  message(WARNING "node or assimp is missing: bash scripts/setup.sh installs them; the 3D checks will fail")
  set(AMBLER_NODE node)
  set(AMBLER_ASSIMP assimp)
endif()

set(here ${CMAKE_CURRENT_SOURCE_DIR}/gltf)
set(out ${CMAKE_CURRENT_BINARY_DIR}/gltf)
set(kalvern $<TARGET_FILE:kalvern>)
add_test(NAME gltf.outputs COMMAND ${CMAKE_COMMAND} -E rm -rf ${out})
add_test(NAME gltf.outputs.demo COMMAND ${kalvern} demo --out ${out}/demo)
add_test(NAME gltf.outputs.any_object COMMAND ${kalvern} run ${here}/any_object.kvs --out ${out}/any)
add_test(NAME gltf.outputs.still COMMAND ${kalvern} run ${here}/still.kvs --out ${out}/still)
add_test(NAME gltf.outputs.stairs COMMAND ${kalvern} run ${here}/stairs.kvs --out ${out}/stairs --no-picture)
set_tests_properties(gltf.outputs PROPERTIES FIXTURES_SETUP gltf_clean)
set_tests_properties(gltf.outputs.demo gltf.outputs.any_object gltf.outputs.still gltf.outputs.stairs PROPERTIES
  FIXTURES_SETUP gltf_files FIXTURES_REQUIRED gltf_clean)

add_test(NAME gltf.validator
  COMMAND ${AMBLER_NODE} ${here}/validate.mjs ${out}/demo/demo.glb ${out}/any/any_object.glb ${out}/still/still.glb
    ${out}/stairs/stairs.glb)
add_test(NAME gltf.assimp.demo
  COMMAND ${AMBLER_PYTHON} ${here}/assimp_check.py ${out}/demo/demo.glb ${out}/demo/demo.csv)
add_test(NAME gltf.assimp.any_object
  COMMAND ${AMBLER_PYTHON} ${here}/assimp_check.py ${out}/any/any_object.glb ${out}/any/any_object.csv)
# The drawn person's thigh and shin: half the standing hip-to-ankle distance
# (docs/gltf.md), 0.45 for the demo's character, 0.2768 for the any-object one.
add_test(NAME gltf.viewer.demo
  COMMAND ${AMBLER_NODE} ${here}/viewer_check.mjs ${out}/demo/demo.html ${out}/demo/demo.csv
    ${out}/demo/demo-3d.png --master Bob_Master --feet Bob_Foot_L,Bob_Foot_R
    --balls Bob_IK_ToeBall_L,Bob_IK_ToeBall_R --thigh 0.45 --shots ${out}/demo/demo-3d)
add_test(NAME gltf.viewer.any_object
  COMMAND ${AMBLER_NODE} ${here}/viewer_check.mjs ${out}/any/any_object.html ${out}/any/any_object.csv
    ${out}/any/any_object-3d.png --master Walker --feet LF,RF --thigh 0.2768)
add_test(NAME gltf.viewer.stairs
  COMMAND ${AMBLER_NODE} ${here}/viewer_check.mjs ${out}/stairs/stairs.html ${out}/stairs/stairs.csv
    ${out}/stairs/stairs-3d.png --master Eve_Master --feet Eve_Foot_L,Eve_Foot_R
    --balls Eve_IK_ToeBall_L,Eve_IK_ToeBall_R --thigh 0.45 --shots ${out}/stairs/stairs-3d)
set_tests_properties(gltf.validator gltf.assimp.demo gltf.assimp.any_object gltf.viewer.demo gltf.viewer.any_object
  gltf.viewer.stairs PROPERTIES FIXTURES_REQUIRED gltf_files LABELS "native;gltf" TIMEOUT 300)
set_tests_properties(gltf.outputs gltf.outputs.demo gltf.outputs.any_object gltf.outputs.still gltf.outputs.stairs
  PROPERTIES LABELS "native;gltf" TIMEOUT 300)
