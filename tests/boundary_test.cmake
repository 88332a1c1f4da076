# The host, the command line and the validator reach the plug-in only through
# the binary interface (abi/): none of their sources includes a header of the
# plug-in's folders, by path or by a name that only a plug-in folder holds.
#   cmake -DROOT=<source tree> -P boundary_test.cmake
cmake_minimum_required(VERSION 3.25)
set(sides host cli validate)
# Sources that still read the plug-in's record, each with the reason.
#   cli/trace.cpp: draws the rig from the instance's record until it takes
#   what it draws from the host's observations alone.
set(allowed cli/trace.cpp)

file(GLOB plugin_headers RELATIVE ${ROOT}/plugin ${ROOT}/plugin/*/*.h ${ROOT}/plugin/*/*.def)
set(plugin_names "")
foreach(header IN LISTS plugin_headers)
  get_filename_component(name ${header} NAME)
  list(APPEND plugin_names ${name})
endforeach()

set(faults "")
foreach(side IN LISTS sides)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${side}/*.cpp ${ROOT}/${side}/*.h ${ROOT}/${side}/*.c ${ROOT}/${side}/*.in)
  foreach(source IN LISTS sources)
    if(source IN_LIST allowed)
      continue()
    endif()
    get_filename_component(folder ${ROOT}/${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(name ${included} NAME)
      set(reason "")
      if(included MATCHES "(^|/)plugin/")
        set(reason "a plug-in path")
      elseif(EXISTS ${ROOT}/plugin/${included})
        set(reason "plugin/${included}")
      elseif(name IN_LIST plugin_names AND NOT EXISTS ${folder}/${included} AND NOT EXISTS ${ROOT}/abi/${included})
        set(reason "a header of the plug-in's folders")
      endif()
      if(reason)
        string(APPEND faults "  ${source}: #include \"${included}\" (${reason})\n")
      endif()
    endforeach()
  endforeach()
  # Nor does a side's build hand it the plug-in's folders.
  file(GLOB_RECURSE lists ${ROOT}/${side}/CMakeLists.txt ${ROOT}/${side}/*.cmake)
  foreach(list_file IN LISTS lists)
    file(STRINGS ${list_file} lines REGEX "include_directories\\(.*plugin")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH shown ${ROOT} ${list_file})
      string(APPEND faults "  ${shown}: ${line}\n")
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Reaching into the plug-in's folders, past the binary interface:\n${faults}")
endif()
message(STATUS "host, cli and validate include only the binary interface of the plug-in")
