# kalvern validate: the validator's tests as a library of their own, linked
# into the kalvern program, and its runs in the test suite: natively against
# both flavours, under Wine against the one DLL of the Windows build.
add_library(kvvalidate STATIC
  ${CMAKE_CURRENT_LIST_DIR}/validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_exports.cpp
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
