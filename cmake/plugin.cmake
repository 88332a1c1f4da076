# ambler_plugin(target output_name gaitline): one flavour of the plug-in as a
# shared library that exports only kalvernAPI, kalvernEntry and kalvernExit.
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
file(GLOB_RECURSE AMBLER_PLUGIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/*.cpp)

function(ambler_plugin target output gaitline)
  add_library(${target} SHARED ${AMBLER_PLUGIN_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE kalvern_abi)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(gaitline)
    target_compile_definitions(${target} PRIVATE AMBLER_GAITLINE=1)
  endif()
  ambler_version_resource(${target} ${output} ${gaitline})
  if(NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin_exports.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/plugin_exports.map)
  endif()
  if(WIN32)
    # Static runtime: the DLL imports nothing but Windows system libraries.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    # The walk import's file chooser is the common open-file dialog.
    target_link_libraries(${target} PRIVATE comdlg32)
  endif()
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()
