# ambler_program_manifest(target): on Windows, links the application manifest
# (release/program.manifest: the process's code page is UTF-8) into the
# program as its resource, compiled with the toolchain's resource compiler.
function(ambler_program_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(AMBLER_MANIFEST ${CMAKE_SOURCE_DIR}/release/program.manifest)
  set(rc ${CMAKE_BINARY_DIR}/manifest/program_manifest.rc)
  configure_file(${CMAKE_SOURCE_DIR}/release/program_manifest.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${AMBLER_MANIFEST})
endfunction()
