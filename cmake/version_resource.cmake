# ambler_version_resource(target output gaitline): on Windows, compiles the
# VERSIONINFO resource (release/version.rc.in) into the plug-in DLL with the
# toolchain's resource compiler, so the file's properties name the product and
# the project's version.  A resource adds no export and no import.
set(AMBLER_COPYRIGHT "Copyright (c) 2026 the Ambler developers. All rights reserved.")

function(ambler_version_resource target output gaitline)
  if(NOT WIN32)
    return()
  endif()
  if(gaitline)
    set(AMBLER_RC_PRODUCT Gaitline)
    set(AMBLER_RC_DESCRIPTION "Gaitline: procedural walks over footstep markers, plug-in for 32-bit Kalvern")
  else()
    set(AMBLER_RC_PRODUCT Ambler)
    set(AMBLER_RC_DESCRIPTION "Ambler: procedural walks over footstep markers, plug-in for 64-bit Kalvern")
  endif()
  set(AMBLER_RC_FILE ${output}.dll)
  set(rc ${CMAKE_BINARY_DIR}/version/${output}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/release/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
