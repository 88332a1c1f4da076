# Our reader's joint positions of a BVH against three.js's BVHLoader's
# (tests/mocap_second_reader.mjs).
if(NOT NODE OR NOT EXISTS ${MODULES}/three)
  message(FATAL_ERROR "node or tools/node/node_modules/three is missing: run scripts/setup.sh")
endif()
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${KALVERN} walks from-mocap ${BVH} --joint-positions ${WORK}/ours.csv --every 37
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kalvern walks from-mocap --joint-positions failed")
endif()
execute_process(COMMAND ${NODE} ${SCRIPT} ${MODULES} ${BVH} ${WORK}/ours.csv RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the second reader disagrees")
endif()
