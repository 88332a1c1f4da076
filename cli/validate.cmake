# kalvern validate: the validator's tests as a library of their own, linked
# into the kalvern program, and its runs in the test suite: natively against
# both flavours, under Wine against the one DLL of the Windows build.
add_library(kvvalidate STATIC
  ${CMAKE_CURRENT_LIST_DIR}/validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_tests_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_tests_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_tests_data.cpp)
target_include_directories(kvvalidate PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${cli11_include})
target_link_libraries(kvvalidate PUBLIC kvhost)
target_compile_options(kvvalidate PRIVATE -Wall -Wextra)
if(TARGET kalvern)
  target_link_libraries(kalvern PRIVATE kvvalidate)
endif()

# The validator in the test suite, against every flavour this build makes:
# natively under the sanitizers, and under Wine with the prefix and the
# dialog stand-in the test program's runs use.
if(AMBLER_TESTS AND TARGET kalvern)
  enable_testing()
  if(NOT WIN32)
    foreach(flavour IN LISTS AMBLER_TEST_PLUGINS)
      add_test(NAME ${flavour}.validate
        COMMAND kalvern validate $<TARGET_FILE:${flavour}> --json ${CMAKE_BINARY_DIR}/validate-${flavour}.json)
      set_tests_properties(${flavour}.validate PROPERTIES
        LABELS "native;validate;${flavour}" TIMEOUT 1800
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
  elseif(CMAKE_CROSSCOMPILING)
    set(AMBLER_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the test runs")
    list(GET AMBLER_TEST_PLUGINS 0 flavour)
    add_test(NAME ${flavour}.wine.validate
      COMMAND kalvern validate Z:$<TARGET_FILE:${flavour}> --json Z:${CMAKE_BINARY_DIR}/validate-${flavour}.json)
    set_tests_properties(${flavour}.wine.validate PROPERTIES
      ENVIRONMENT "WINEPREFIX=${AMBLER_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;comdlg32=n,b"
      LABELS "wine;validate;${flavour}" FIXTURES_REQUIRED wine TIMEOUT 1800)
  endif()
endif()
