# The release zip, Ambler-<version>-windows.zip, made with CPack in a Windows
# build tree: both plug-in DLLs, the sample walks, the user guide with its
# pictures, the licence and INSTALL.txt.  A tree builds one DLL; the other
# comes from the sibling tree of the other Windows preset (build/win64 and
# build/win32 side by side), so the zip is made after both are built:
#   cmake --build --preset win64 && cmake --build --preset win32 --target package
# scripts/release.sh does that from a fresh clone.  The checks of the version
# (`kalvern --version`, the DLLs' resource) and of the zip are here too.
string(REPLACE "." "\\." version_re ${PROJECT_VERSION})
if(AMBLER_TESTS AND TARGET kalvern AND NOT WIN32)
  add_test(NAME kalvern.version COMMAND kalvern --version)
  set_tests_properties(kalvern.version PROPERTIES LABELS "native;release;cli"
    PASS_REGULAR_EXPRESSION "^kalvern ${version_re}\n$")
endif()
if(AMBLER_TESTS AND NOT WIN32)
  add_test(NAME changelog.version COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${CMAKE_SOURCE_DIR}/CHANGELOG.md
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/tests/release/changelog_test.cmake)
  set_tests_properties(changelog.version PROPERTIES LABELS "native;release")
endif()
if(NOT WIN32)
  return()
endif()

list(GET AMBLER_TEST_PLUGINS 0 AMBLER_RELEASE_FLAVOUR)
if(AMBLER_RELEASE_FLAVOUR STREQUAL "gaitline")
  set(other_preset win64)
  set(other_dll Ambler64.dll)
  set(AMBLER_RELEASE_PRODUCT Gaitline)
else()
  set(other_preset win32)
  set(other_dll Gaitline.dll)
  set(AMBLER_RELEASE_PRODUCT Ambler)
endif()
get_filename_component(other_tree ${CMAKE_BINARY_DIR}/../${other_preset} ABSOLUTE)
set(AMBLER_RELEASE_OTHER_TREE ${other_tree} CACHE PATH
  "The build tree of the other Windows preset, whose plug-in DLL goes into the release zip")
set(AMBLER_RELEASE_OTHER_DLL ${AMBLER_RELEASE_OTHER_TREE}/${other_dll})

# What the zip holds, entry by entry: each entry is installed, listed in
# contents.txt (the zip test's expected listing) and described in INSTALL.txt's
# list of contents, so the three cannot differ.  A folder entry (NAME ending
# in "/") holds the given files; in its description @count@ is their number
# and @names@ their names without extension.
set(AMBLER_RELEASE_CONTENTS "")
set(AMBLER_RELEASE_CONTENTS_TEXT "")
function(ambler_release_entry name description)
  set(sources ${ARGN})
  set(listed ${name})
  string(REGEX MATCH "^(.*)/$" folder "${name}")
  if(folder)
    set(folder ${CMAKE_MATCH_1})
    set(listed "")
    set(names "")
    foreach(source IN LISTS sources)
      get_filename_component(file ${source} NAME)
      get_filename_component(stem ${source} NAME_WE)
      list(APPEND listed ${folder}/${file})
      list(APPEND names ${stem})
    endforeach()
    list(LENGTH sources count)
    list(JOIN names ", " names)
    string(REPLACE "@count@" "${count}" description "${description}")
    string(REPLACE "@names@" "${names}" description "${description}")
    install(FILES ${sources} DESTINATION ${folder})
    set(shown "${folder}\\")
  else()
    install(FILES ${sources} DESTINATION . RENAME ${name})
    set(shown ${name})
  endif()
  # Two columns, the description wrapped at 76 characters.
  string(LENGTH "${shown}" width)
  math(EXPR pad "17 - ${width}")
  string(REPEAT " " ${pad} gap)
  set(line "  ${shown}${gap}")
  set(text "")
  string(REPLACE " " ";" words "${description}")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" len)
    if(len GREATER 76 AND NOT line MATCHES " $")
      string(APPEND text "${line}\n")
      set(line "                   ${word}")
    elseif(line MATCHES " $")
      string(APPEND line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND text "${line}\n")
  set(AMBLER_RELEASE_CONTENTS ${AMBLER_RELEASE_CONTENTS} ${listed} PARENT_SCOPE)
  set(AMBLER_RELEASE_CONTENTS_TEXT "${AMBLER_RELEASE_CONTENTS_TEXT}${text}" PARENT_SCOPE)
endfunction()

# The pictures are the ones the guide shows, the walks every sample walk.
set(guide ${CMAKE_SOURCE_DIR}/docs/user-guide.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
file(READ ${guide} guide_text)
# (Matched without the link's "]": a list item with a bracket would not split.)
string(REGEX MATCHALL "\\(guide/[^)/ ]+\\.png[) ]" links "${guide_text}")
set(pictures "")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\((guide/.*)[) ]$" "${CMAKE_SOURCE_DIR}/docs/\\1" picture "${link}")
  list(APPEND pictures ${picture})
endforeach()
list(REMOVE_DUPLICATES pictures)
list(SORT pictures)
file(GLOB walks CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/walks/*.txt)
list(SORT walks)

install(CODE "
  if(NOT EXISTS \"${AMBLER_RELEASE_OTHER_DLL}\")
    message(FATAL_ERROR \"${AMBLER_RELEASE_OTHER_DLL} is missing: build the ${other_preset} preset first \"
      \"(cmake --preset ${other_preset} && cmake --build --preset ${other_preset}), or run scripts/release.sh\")
  endif()")
if(AMBLER_RELEASE_FLAVOUR STREQUAL "gaitline")
  set(ambler64 ${AMBLER_RELEASE_OTHER_DLL})
  set(gaitline $<TARGET_FILE:gaitline>)
else()
  set(ambler64 $<TARGET_FILE:ambler>)
  set(gaitline ${AMBLER_RELEASE_OTHER_DLL})
endif()
ambler_release_entry(Ambler64.dll "the plug-in for 64-bit Kalvern" ${ambler64})
ambler_release_entry(Gaitline.dll "the plug-in for 32-bit Kalvern" ${gaitline})
ambler_release_entry(INSTALL.txt "this file" ${CMAKE_BINARY_DIR}/release/INSTALL.txt)
ambler_release_entry(LICENSE.txt "what you may do with the plug-in" ${CMAKE_SOURCE_DIR}/LICENSE.txt)
ambler_release_entry(user-guide.md "the animator's guide, from an empty scene to a walking character, and every control of the panel (a text file in Markdown: a text editor shows it, a Markdown viewer shows its pictures too)" ${guide})
ambler_release_entry(guide/ "the guide's @count@ pictures" ${pictures})
ambler_release_entry(walks/ "@count@ sample walks for \"Add Walk\": @names@" ${walks})
# INSTALL.txt holds the list, so it is configured once the list is complete.
string(REGEX REPLACE "\n$" "" AMBLER_RELEASE_CONTENTS_TEXT "${AMBLER_RELEASE_CONTENTS_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/release/INSTALL.txt.in ${CMAKE_BINARY_DIR}/release/INSTALL.txt @ONLY)
list(SORT AMBLER_RELEASE_CONTENTS)
list(JOIN AMBLER_RELEASE_CONTENTS "\n" contents)
file(WRITE ${CMAKE_BINARY_DIR}/release/contents.txt "${contents}\n")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Ambler)
set(CPACK_PACKAGE_VENDOR "the Ambler developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(AMBLER_RELEASE_NAME Ambler-${PROJECT_VERSION}-windows)
set(CPACK_PACKAGE_FILE_NAME ${AMBLER_RELEASE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE.txt)
# The DLLs go in as built (no stripping): the zip's copies are the tested ones.
set(CPACK_STRIP_FILES OFF)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

if(NOT AMBLER_TESTS)
  return()
endif()

set(release_wine_env
  "WINEPREFIX=${AMBLER_WINEPREFIX}"
  "WINEDEBUG=-all")

# The version resource as a PE reader nobody here wrote sees it (Debian's
# python3-pefile, with the system python3)...
find_program(AMBLER_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME ${AMBLER_RELEASE_FLAVOUR}.version_resource
  COMMAND ${AMBLER_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/release/version_resource_test.py
    $<TARGET_FILE:${AMBLER_RELEASE_FLAVOUR}> ${PROJECT_VERSION} ${AMBLER_RELEASE_PRODUCT})
set_tests_properties(${AMBLER_RELEASE_FLAVOUR}.version_resource PROPERTIES
  LABELS "tables;release;${AMBLER_RELEASE_FLAVOUR}")

# ...and as Windows itself reads it, under Wine.  The probe imports version.dll,
# which the plug-in and the suite's programs do not, so it lives in a folder of
# its own, away from the import check of the build root.
add_executable(version_probe ${CMAKE_SOURCE_DIR}/tests/release/version_probe.c)
target_link_libraries(version_probe PRIVATE version)
set_target_properties(version_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/probe)
add_test(NAME ${AMBLER_RELEASE_FLAVOUR}.wine.version_info
  COMMAND version_probe Z:$<TARGET_FILE:${AMBLER_RELEASE_FLAVOUR}>)
set_tests_properties(${AMBLER_RELEASE_FLAVOUR}.wine.version_info PROPERTIES
  ENVIRONMENT "${release_wine_env}"
  LABELS "wine;release;${AMBLER_RELEASE_FLAVOUR}"
  FIXTURES_REQUIRED wine
  PASS_REGULAR_EXPRESSION
    "FixedFileVersion=${version_re}\\.0\r?\nFixedProductVersion=${version_re}\\.0\r?\nProductName=${AMBLER_RELEASE_PRODUCT}\r?\nProductVersion=${version_re}\r?\nFileVersion=${version_re}\r?\n")

# The zip, made by CPack as `package` makes it: its listing, its DLLs against
# the built ones, and `kalvern validate` on the DLLs taken out of it, each run
# by the kalvern.exe of its own bitness.  The test lives in the win32 tree,
# which scripts/test.sh runs after win64; without the win64 tree it is skipped.
if(AMBLER_RELEASE_FLAVOUR STREQUAL "gaitline" AND TARGET kalvern)
  set(AMBLER_RELEASE_VALIDATE "" CACHE STRING
    "The kalvern validate tests run on the DLLs taken out of the release zip (empty: all)")
  add_test(NAME release.zip
    COMMAND ${CMAKE_COMMAND}
      -DCPACK=${CMAKE_CPACK_COMMAND}
      -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
      -DWORK=${CMAKE_BINARY_DIR}/release-test
      -DNAME=${AMBLER_RELEASE_NAME}
      -DCONTENTS=${CMAKE_BINARY_DIR}/release/contents.txt
      -DPYTHON=${AMBLER_SYSTEM_PYTHON}
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DGAITLINE=$<TARGET_FILE:gaitline>
      -DAMBLER64=${AMBLER_RELEASE_OTHER_DLL}
      -DWINE=${AMBLER_WINE}
      -DKALVERN32=$<TARGET_FILE:kalvern>
      -DKALVERN64=${AMBLER_RELEASE_OTHER_TREE}/kalvern.exe
      "-DVALIDATE=${AMBLER_RELEASE_VALIDATE}"
      -P ${CMAKE_SOURCE_DIR}/tests/release/zip_test.cmake)
  set_tests_properties(release.zip PROPERTIES
    ENVIRONMENT "${release_wine_env}"
    LABELS "wine;release;validate"
    FIXTURES_REQUIRED wine
    SKIP_REGULAR_EXPRESSION "win64 build not found"
    TIMEOUT 1500)
endif()
