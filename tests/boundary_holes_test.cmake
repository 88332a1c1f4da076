# boundary_test.cmake against small trees: each plants one way of reaching into the
# plug-in's folders, which must be caught and named; one tree holds only what is allowed
# and must pass.
#   cmake -DCHECK=.../boundary_test.cmake -DWORK=<scratch folder> -P boundary_holes_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# A fresh tree named name with a plug-in folder and the interface.
function(tree name)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/plugin/walk/channels.h "#pragma once\n")
  file(WRITE ${root}/plugin/walk/motion_math.cpp "\n")
  file(WRITE ${root}/plugin/frame/host_api.h "#pragma once\n")
  file(WRITE ${root}/abi/kv_call.h "#pragma once\n")
endfunction()

# One file of the tree (its content as it stands: a list's ; and [ ] included).
function(put name path content)
  file(WRITE ${WORK}/${name}/${path} "${content}")
endfunction()

# The check run on the tree must fail naming expected, or pass when expected is PASS.
function(expect name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${name} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      string(APPEND failures "  ${name}: refused a tree it must accept:\n${out}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "  ${name}: not caught\n")
  else()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "  ${name}: caught, but without \"${expected}\":\n${out}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# A tree of one planted file, which the check must refuse naming expected.
function(plant name expected path content)
  tree(${name})
  put(${name} ${path} "${content}")
  expect(${name} "${expected}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Sources.
plant(angle_include "host/reader.cpp: #include <walk/channels.h> (plugin/walk/channels.h)"
  host/reader.cpp [=[#include <vector>
#include <walk/channels.h>
]=])
plant(new_room "newroom/tool.cpp: #include <walk/channels.h> (plugin/walk/channels.h)"
  newroom/tool.cpp [=[#include <walk/channels.h>
]=])
plant(quoted_path "cli/run.cpp: #include \"../plugin/walk/channels.h\" (a plug-in path)"
  cli/run.cpp [=[#include "../plugin/walk/channels.h"
]=])
plant(quoted_folder "views/draw.h: #include \"frame/host_api.h\" (plugin/frame/host_api.h)"
  views/draw.h [=[  #  include "frame/host_api.h"
]=])
plant(plugin_name_only "mocap/bvh.cpp: #include \"channels.h\" (a header of the plug-in's folders)"
  mocap/bvh.cpp [=[#include "channels.h"
]=])

# CMake: an include path or a source in a call of one line or of several.
plant(include_path_lines "host/CMakeLists.txt: target_include_directories(kvhost PRIVATE"
  host/CMakeLists.txt [=[add_library(kvhost STATIC scene.cpp)
target_include_directories(kvhost PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/plugin)
]=])
plant(include_path_upper [=[validate/CMakeLists.txt: INCLUDE_DIRECTORIES("${PROJECT_SOURCE_DIR}/plugin/walk")]=]
  validate/CMakeLists.txt [=[INCLUDE_DIRECTORIES("${PROJECT_SOURCE_DIR}/plugin/walk")
]=])
plant(include_path_genex "trace/CMakeLists.txt: target_include_directories(kvtrace PUBLIC $<BUILD_INTERFACE:../plugin>)"
  trace/CMakeLists.txt [=[target_include_directories(kvtrace PUBLIC $<BUILD_INTERFACE:../plugin>)
]=])
plant(target_sources "cli/CMakeLists.txt: target_sources(kalvern_core PRIVATE"
  cli/CMakeLists.txt [=[target_sources(kalvern_core PRIVATE
  session.cpp
  ${CMAKE_SOURCE_DIR}/plugin/walk/motion_math.cpp
)
]=])
plant(target_source_list "views/CMakeLists.txt: add_library(kvviews STATIC picture.cpp ../plugin/walk/motion_math.cpp)"
  views/CMakeLists.txt [=[add_library(kvviews STATIC picture.cpp
  ../plugin/walk/motion_math.cpp)
]=])
plant(in_a_script [=[cli/demo_test.cmake: set(sources "${ROOT}/plugin/walk/motion_math.cpp" other.cpp)]=]
  cli/demo_test.cmake [=[if(NOT (DEFINED ROOT))
  message(FATAL_ERROR "no root")
endif()
set(sources "${ROOT}/plugin/walk/motion_math.cpp"  # the maths
  other.cpp)
]=])

# What a side may do: its own header of a plug-in header's name, the interface, system
# headers, a plug-in target's file, the word "plugin" in names and comments.
tree(allowed)
put(allowed host/channels.h "#pragma once\n")
put(allowed host/scene.cpp [=[#include <vector>
#include <cstdio>
#include "channels.h"
#include "kv_call.h"
#include "../abi/kv_call.h"
]=])
put(allowed cli/CMakeLists.txt [=[# never ${CMAKE_SOURCE_DIR}/plugin: the plug-in is loaded, not built in
add_executable(kalvern main.cpp)
target_include_directories(kalvern PRIVATE
  ${CMAKE_SOURCE_DIR}/abi
  "${CMAKE_CURRENT_SOURCE_DIR}")
add_dependencies(kalvern ${AMBLER_TEST_PLUGINS})
add_test(NAME cli.run COMMAND kalvern run --plugin $<TARGET_FILE:ambler> -DPLUGIN=x)
set_tests_properties(cli.run PROPERTIES LABELS "cli;plugin")
file(STRINGS x.txt lines REGEX "^[a-z]+;[0-9]")
]=])
expect(allowed PASS)

if(failures)
  message(FATAL_ERROR "boundary_test.cmake has holes:\n${failures}")
endif()
message(STATUS "every planted way into the plug-in's folders is caught")
