# The Windows kalvern runs the demo under Wine and must give the CSV of the
# native run.  Run by ctest in a Windows build tree:
#   cmake -DWINE=wine -DKALVERN=.../kalvern.exe -DNATIVE=.../native/kalvern
#         -DWORK=folder [-DTOLERANCE=1e-9] -P wine_demo_test.cmake
# Plain Wine: only WINEPREFIX (and WINEDEBUG) come from the test's environment;
# the program answers the plug-in's file dialog itself.  Without a native
# kalvern the test says "native kalvern not found" and is skipped.
foreach(var WINE KALVERN NATIVE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "wine_demo_test.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED TOLERANCE)
  set(TOLERANCE 1e-9)
endif()
if(NOT EXISTS "${NATIVE}")
  message("native kalvern not found at ${NATIVE}: build the native preset first")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${NATIVE}" demo --out native --no-picture
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "native demo failed (${rc}):\n${out}${err}")
endif()

# Relative paths: the Windows program sees the same folder as its current one.
execute_process(COMMAND "${WINE}" "${KALVERN}" demo --out wine
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo under Wine failed (${rc}):\n${out}${err}")
endif()
message("${out}")
if(NOT out MATCHES "this build draws no pictures")
  message(FATAL_ERROR "the Windows demo should say that it skips the pictures")
endif()

execute_process(COMMAND "${NATIVE}" compare native/demo.csv wine/demo.csv --tolerance ${TOLERANCE}
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the CSV of the Windows demo differs from the native one")
endif()
