# The 3D exports: the glTF file (tinygltf, header-only, where the build has it:
# Debian's libtinygltf-dev natively, nothing for the Windows cross builds,
# which skip the export with a note) and the viewer page, built from
# cli/viewer.html with three.js read at export time from tools/node.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/viewer.html)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/viewer.html KALVERN_VIEWER_TEXT)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/viewer_page.cpp.in
  ${CMAKE_CURRENT_BINARY_DIR}/viewer_page.cpp @ONLY)
target_sources(kalvern_core PRIVATE scene3d.cpp gltf_write.cpp export3d.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/viewer_page.cpp)
target_compile_definitions(kalvern_core PRIVATE
  KALVERN_THREE_DIR="${CMAKE_SOURCE_DIR}/tools/node/node_modules/three")
if(NOT WIN32)
  find_path(KALVERN_TINYGLTF_DIR tiny_gltf.h REQUIRED)
  find_path(KALVERN_JSON_DIR nlohmann/json.hpp REQUIRED)
  target_compile_definitions(kalvern_core PRIVATE KALVERN_HAVE_TINYGLTF=1)
endif()
