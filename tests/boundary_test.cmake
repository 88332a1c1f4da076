# Every room of the tree but the plug-in's own and those that test it from inside (the host,
# the command line and its rooms, the validator, and any room added later) reaches the
# plug-in only through the binary interface (abi/): none of their sources includes a header of the
# plug-in's folders, by path (in quotes or angle brackets) or by a name that only a plug-in
# folder holds, and none of their CMake files names a path into plugin/, whatever the
# command and however many lines its call takes (an include path, a source of a target).
#   cmake -DROOT=<source tree> -P boundary_test.cmake
# tests/boundary_holes_test.cmake plants each kind of fault in a small tree and sees it caught.
cmake_minimum_required(VERSION 3.25)
# The folders that may see inside the plug-in: itself, the tests, benchmarks
# and fuzz targets (docs/architecture.md says which of them do) and cmake/, which builds it.
# Every other folder of the tree is checked, so a new room is checked without being named;
# build trees (build*, or holding a CMakeCache.txt) and hidden folders are not the tree's.
set(inside plugin tests bench fuzz cmake)
file(GLOB tops RELATIVE ${ROOT} LIST_DIRECTORIES true ${ROOT}/*)
set(sides "")
foreach(top IN LISTS tops)
  if(IS_DIRECTORY ${ROOT}/${top} AND NOT top IN_LIST inside AND NOT top MATCHES "^(\\.|build)"
     AND NOT EXISTS ${ROOT}/${top}/CMakeCache.txt)
    list(APPEND sides ${top})
  endif()
endforeach()
# Sources allowed a plug-in header, each with the reason (none today).
set(allowed "")

file(GLOB plugin_headers RELATIVE ${ROOT}/plugin ${ROOT}/plugin/*/*.h ${ROOT}/plugin/*/*.def)
set(plugin_names "")
foreach(header IN LISTS plugin_headers)
  get_filename_component(name ${header} NAME)
  list(APPEND plugin_names ${name})
endforeach()

set(faults "")

# Why an include of a source in folder reaches into the plug-in; empty when it does not.
# A quoted name is found beside the source first, then on the include path; an angle-bracket
# one only on the include path, where the names of a plug-in folder come only with a plug-in
# folder, which the CMake check below refuses.
function(include_fault included quoted folder out)
  get_filename_component(name ${included} NAME)
  get_filename_component(below ${ROOT}/plugin/${included} ABSOLUTE)
  string(FIND "${below}" "${ROOT}/plugin/" at)
  set(reason "")
  if(included MATCHES "(^|/)plugin/")
    set(reason "a plug-in path")
  elseif(at EQUAL 0 AND EXISTS ${below} AND NOT IS_DIRECTORY ${below})
    set(reason "plugin/${included}")
  elseif(quoted AND name IN_LIST plugin_names AND NOT EXISTS ${folder}/${included}
         AND NOT EXISTS ${ROOT}/abi/${included})
    set(reason "a header of the plug-in's folders")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Whether one argument of a CMake command is a path into the plug-in's folders:
# ${CMAKE_SOURCE_DIR}/plugin, ../plugin/walk, plugin/walk/x.cpp, in a generator expression
# too. A name that merely contains the word (AMBLER_TEST_PLUGINS, --plugin) is not.
function(names_plugin_path argument out)
  string(TOLOWER "${argument}" a)
  if(a MATCHES "(^|[/}:])plugin/" OR a MATCHES "[/}]plugin[>\"']*$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(side IN LISTS sides)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${side}/*.cpp ${ROOT}/${side}/*.h ${ROOT}/${side}/*.c ${ROOT}/${side}/*.in)
  foreach(source IN LISTS sources)
    if(source IN_LIST allowed)
      continue()
    endif()
    get_filename_component(folder ${ROOT}/${source} DIRECTORY)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(quoted TRUE)
        set(shown "\"${CMAKE_MATCH_1}\"")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(quoted FALSE)
        set(shown "<${CMAKE_MATCH_1}>")
      else()
        continue()
      endif()
      include_fault("${CMAKE_MATCH_1}" ${quoted} ${folder} reason)
      if(reason)
        string(APPEND faults "  ${source}: #include ${shown} (${reason})\n")
      endif()
    endforeach()
  endforeach()

  # Nor does a side's build name a plug-in folder or file. The file is read whole, so a call
  # is seen with all its lines; its comments go first, and the characters CMake's lists give
  # a meaning of their own (; [ ]) become blanks.
  file(GLOB_RECURSE lists ${ROOT}/${side}/CMakeLists.txt ${ROOT}/${side}/*.cmake)
  foreach(list_file IN LISTS lists)
    file(RELATIVE_PATH shown ${ROOT} ${list_file})
    file(READ ${list_file} text)
    foreach(special ";" "[" "]")
      string(REPLACE "${special}" " " text "${text}")
    endforeach()
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\(([^()]|\\([^()]*\\))*\\)" calls "${text}")
    foreach(call IN LISTS calls)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" command "${call}")
      string(REGEX REPLACE "^[^(]*\\((.*)\\)$" "\\1" arguments "${call}")
      string(REGEX REPLACE "[ \t\r\n()]+" ";" arguments "${arguments}")
      foreach(argument IN LISTS arguments)
        names_plugin_path("${argument}" into_plugin)
        if(into_plugin)
          string(REGEX REPLACE "[ \t\r\n]+" " " flat "${call}")
          string(APPEND faults "  ${shown}: ${flat} (${command} names ${argument})\n")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Reaching into the plug-in's folders, past the binary interface:\n${faults}")
endif()
list(JOIN sides ", " shown)
message(STATUS "Only through the binary interface to the plug-in: ${shown}")
