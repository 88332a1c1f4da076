# CLI11, header-only, as the interface target kalvern_cli11: the command
# line's options and the motion-capture command's.  The cross compilers must
# not see the rest of the system's include folder, so the target's include
# folder holds only CLI/.
find_path(KALVERN_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(kalvern_cli11_include ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${kalvern_cli11_include})
file(CREATE_LINK ${KALVERN_CLI11_DIR}/CLI ${kalvern_cli11_include}/CLI SYMBOLIC)
add_library(kalvern_cli11 INTERFACE)
target_include_directories(kalvern_cli11 INTERFACE ${kalvern_cli11_include})
