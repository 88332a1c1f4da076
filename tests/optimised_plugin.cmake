# The sanitizer build also builds the plug-in as the release build does
# (-O3, no sanitizers) and runs the whole test program against that copy once:
# what the optimiser does to the arithmetic (float rounding, the walk's
# clock) is checked in the native tree too, not only in the Windows builds.
if(NOT WIN32 AND AMBLER_SANITIZE)
  ambler_plugin(ambler_optimised ambler_optimised OFF)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ambler_optimised ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-fsanitize|^-fno-sanitize|^-fno-omit-frame-pointer")
      set_property(TARGET ambler_optimised PROPERTY ${property} ${options})
    endif()
  endforeach()
  target_compile_options(ambler_optimised PRIVATE -O3 -DNDEBUG)
  add_dependencies(ambler_tests ambler_optimised)
  set(tmp ${CMAKE_BINARY_DIR}/tmp/ambler_optimised)
  file(MAKE_DIRECTORY ${tmp})
  add_test(NAME ambler_optimised.all COMMAND ambler_tests --gtest_brief=1)
  set_tests_properties(ambler_optimised.all PROPERTIES
    ENVIRONMENT "AMBLER_PLUGIN=$<TARGET_FILE:ambler_optimised>;AMBLER_FLAVOUR=ambler;TMPDIR=${tmp};ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    LABELS "native;optimised"
    TIMEOUT 1200)
endif()
