cmake_minimum_required(VERSION 3.25)
# Makes the release zip with CPack and checks it:
#   - its listing is exactly the release's list of contents (CONTENTS, written
#     by cmake/release.cmake), in one top folder NAME, and that list holds the
#     two DLLs, INSTALL.txt, LICENSE.txt, the user guide, every picture the
#     guide shows and every sample walk of examples/walks;
#   - its documents lead only to what it holds: every link and picture of the
#     guide, every file INSTALL.txt names, and INSTALL.txt names every entry;
#     none of them teaches the command line, which the zip does not hold
#     (tests/docs/links.py);
#   - its DLLs are byte for byte the built ones;
#   - `kalvern validate --only VALIDATE` passes on each DLL taken out of it,
#     under Wine, run by the kalvern.exe of the DLL's bitness.
# Usage: cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK=folder -DNAME=...
#   -DCONTENTS=.../contents.txt -DPYTHON=python3
#   -DSOURCE_DIR=... -DGAITLINE=... -DAMBLER64=... -DWINE=... -DKALVERN32=...
#   -DKALVERN64=... -DVALIDATE="library;evaluation" -P zip_test.cmake
# The Wine settings come from the test's environment.  Without the win64
# build the test says "win64 build not found" and is skipped.
foreach(var CPACK CONFIG WORK NAME CONTENTS PYTHON SOURCE_DIR GAITLINE AMBLER64 WINE KALVERN32 KALVERN64)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "zip_test.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${AMBLER64}" OR NOT EXISTS "${KALVERN64}")
  message("win64 build not found (${AMBLER64}, ${KALVERN64}): build the win64 preset first")
  return()
endif()
find_program(UNZIP unzip REQUIRED)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${WORK}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}${err}")
endif()
set(zip "${WORK}/${NAME}.zip")
if(NOT EXISTS "${zip}")
  message(FATAL_ERROR "cpack made no ${zip}:\n${out}")
endif()

# The listing, files only (a zip may or may not hold entries for folders).
execute_process(COMMAND "${UNZIP}" -Z1 "${zip}" RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "unzip -Z1 ${zip} failed: ${err}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)

file(STRINGS "${CONTENTS}" expected)
set(required Ambler64.dll Gaitline.dll INSTALL.txt LICENSE.txt user-guide.md)
file(GLOB walks RELATIVE "${SOURCE_DIR}/examples/walks" "${SOURCE_DIR}/examples/walks/*.txt")
foreach(w IN LISTS walks)
  list(APPEND required walks/${w})
endforeach()
foreach(w BriskWalk.txt Stroll.txt TiredShuffle.txt)
  if(NOT w IN_LIST walks)
    message(FATAL_ERROR "the sample walk ${w} is missing from examples/walks")
  endif()
endforeach()
# Every picture the guide shows.  (A list item with a bracket would not split,
# so the match leaves it out.)
file(READ "${SOURCE_DIR}/docs/user-guide.md" guide)
string(REGEX MATCHALL "\\((guide/[^)]+)\\)" links "${guide}")
if(NOT links)
  message(FATAL_ERROR "the user guide shows no pictures from guide/")
endif()
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" target "${link}")
  list(APPEND required ${target})
endforeach()
foreach(file IN LISTS required)
  if(NOT file IN_LIST expected)
    message(FATAL_ERROR "the release's list of contents (${CONTENTS}) leaves out ${file}")
  endif()
endforeach()
list(TRANSFORM expected PREPEND "${NAME}/")
list(SORT expected)
if(NOT entries STREQUAL expected)
  set(extra ${entries})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${entries})
  message(FATAL_ERROR "the zip holds [${entries}]\nextra: [${extra}]\nmissing: [${missing}]")
endif()
message(STATUS "${NAME}.zip: ${listing}")

set(unpacked "${WORK}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND "${UNZIP}" -q "${zip}" -d "${unpacked}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "unzip ${zip} failed: ${err}")
endif()
# The zip's documents (its texts beside the DLLs; the walks are data) lead
# only to what it holds, and teach nothing it lacks.
set(documents ${entries})
list(FILTER documents INCLUDE REGEX "^[^/]+/[^/]+\\.(md|txt)$")
list(TRANSFORM documents REPLACE "^[^/]+/" "")
get_filename_component(links_py "${CMAKE_CURRENT_LIST_DIR}/../docs/links.py" ABSOLUTE)
execute_process(COMMAND "${PYTHON}" "${links_py}" "${unpacked}/${NAME}" ${documents}
    --names-all INSTALL.txt
    --forbid "\\bkalvern\\b" "the zip holds no kalvern command line; the command-line tools have their own document beside them"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("the zip's documents:\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the zip's documents lead to what it does not hold")
endif()

# The DLLs out of the zip are the built ones.
foreach(pair "Ambler64.dll;${AMBLER64}" "Gaitline.dll;${GAITLINE}")
  list(GET pair 0 dll)
  list(GET pair 1 built)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${unpacked}/${NAME}/${dll}" "${built}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${dll} in the zip differs from the built ${built}")
  endif()
endforeach()

# The DLLs out of the zip pass the validator under Wine.
set(only "")
set(which "every test")
if(VALIDATE)
  set(only --only ${VALIDATE})
  set(which "${only}")
endif()
foreach(pair "Ambler64.dll;${KALVERN64}" "Gaitline.dll;${KALVERN32}")
  list(GET pair 0 dll)
  list(GET pair 1 kalvern)
  execute_process(COMMAND "${WINE}" "${kalvern}" validate "Z:${unpacked}/${NAME}/${dll}" ${only}
      --json "Z:${WORK}/validate-${dll}.json"
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
  message("${dll} from the zip, kalvern validate, ${which}:\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kalvern validate failed on ${dll} from the zip (${rc})")
  endif()
endforeach()
