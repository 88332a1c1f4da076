# nlohmann-json, header-only, as the interface target kalvern_json: the
# command line's summaries and measures, the 3D view's data and the
# validator's results are written with it.  The cross compilers must not see
# the rest of the system's include folder, so the target's include folder
# holds only nlohmann/.
find_path(KALVERN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(kalvern_json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${kalvern_json_include})
file(CREATE_LINK ${KALVERN_JSON_DIR}/nlohmann ${kalvern_json_include}/nlohmann SYMBOLIC)
add_library(kalvern_json INTERFACE)
target_include_directories(kalvern_json INTERFACE ${kalvern_json_include})
