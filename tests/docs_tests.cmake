# The documents held to the tree and to the program, natively:
#   docs.pictures  every picture the documents show, its figures and README's
#                  summary of the demo are what their runs make today
#                  (scripts/guide_pictures.py; scripts/guide-pictures.sh
#                  remakes them).
if(WIN32)
  return()
endif()
set(AMBLER_PYTHON /usr/bin/python3)
if(TARGET kalvern)
  if(NOT AMBLER_NODE)
    find_program(AMBLER_NODE node)
  endif()
  add_test(NAME docs.pictures
    COMMAND ${AMBLER_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/guide_pictures.py --check
      --kalvern $<TARGET_FILE:kalvern> --node ${AMBLER_NODE} --work ${CMAKE_CURRENT_BINARY_DIR}/docs_pictures)
  set_tests_properties(docs.pictures PROPERTIES LABELS "native;docs" TIMEOUT 600)
endif()
