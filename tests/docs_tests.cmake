# The documents held to the tree and to the program, natively:
#   docs.links     every link and picture of README.md, CHANGELOG.md and
#                  docs/*.md leads to a file of the tree (and an anchor to a
#                  heading);
#   docs.guide     the user guide as the release zip holds it: it leads only
#                  to its pictures and teaches no command line (the zip has
#                  none; the release.zip test checks the zip itself);
#   docs.pictures  every picture the documents show, its figures and README's
#                  summary of the demo are what their runs make today
#                  (scripts/guide_pictures.py; scripts/guide-pictures.sh
#                  remakes them).
# The guide's tables and statements are checked against the panel and the walk
# by docs_guide_test.cpp, in the test program.
if(WIN32)
  return()
endif()
set(AMBLER_PYTHON /usr/bin/python3)
set(links ${CMAKE_CURRENT_SOURCE_DIR}/docs/links.py)
file(GLOB docs RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
add_test(NAME docs.links COMMAND ${AMBLER_PYTHON} ${links} ${CMAKE_SOURCE_DIR} README.md CHANGELOG.md ${docs})
add_test(NAME docs.guide COMMAND ${AMBLER_PYTHON} ${links} ${CMAKE_SOURCE_DIR}/docs user-guide.md
  --targets "guide/[^/]+\\.png"
  --forbid "\\bkalvern\\b" "the release zip holds the guide without the command line; the tools are in docs/command-line.md")
set_tests_properties(docs.links docs.guide PROPERTIES LABELS "native;docs")

if(TARGET kalvern)
  if(NOT AMBLER_NODE)
    find_program(AMBLER_NODE node)
  endif()
  add_test(NAME docs.pictures
    COMMAND ${AMBLER_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/guide_pictures.py --check
      --kalvern $<TARGET_FILE:kalvern> --node ${AMBLER_NODE} --work ${CMAKE_CURRENT_BINARY_DIR}/docs_pictures)
  set_tests_properties(docs.pictures PROPERTIES LABELS "native;docs" TIMEOUT 600)
endif()
