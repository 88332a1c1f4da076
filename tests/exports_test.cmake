cmake_minimum_required(VERSION 3.25)
# Checks the tables of the Windows binaries with objdump -p:
#   DLL         the plug-in: its export table holds exactly kalvernAPI,
#               kalvernEntry and kalvernExit, undecorated;
#   BINARY_DIR  every .dll and .exe there (the plug-in, the host programs and
#               the test program) imports Windows system DLLs only, so a bare
#               Wine prefix or Windows installation runs them.
# Usage: cmake -DOBJDUMP=... -DDLL=... -DBINARY_DIR=... -P exports_test.cmake
set(expected_exports kalvernAPI kalvernEntry kalvernExit)
# The plug-in may use the C runtime, the kernel and the common file dialog;
# the programs may also use other parts of Windows itself.
set(plugin_imports kernel32.dll msvcrt.dll comdlg32.dll)
set(program_imports ${plugin_imports} user32.dll advapi32.dll shell32.dll ole32.dll ws2_32.dll)

function(read_tables file out_text)
  execute_process(COMMAND ${OBJDUMP} -p ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${err}")
  endif()
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

# Export names: the lines of the name pointer table, "[   0] name".
read_tables(${DLL} text)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" table "${text}")
set(exports "")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${row}")
  string(STRIP "${name}" name)
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
if(NOT exports STREQUAL expected_exports)
  string(APPEND failures "${DLL}: exports [${exports}], expected [${expected_exports}]\n")
endif()

# Imports of every Windows binary in the build root.
file(GLOB binaries ${BINARY_DIR}/*.dll ${BINARY_DIR}/*.exe)
if(NOT binaries)
  string(APPEND failures "no binaries in ${BINARY_DIR}\n")
endif()
list(REMOVE_ITEM binaries ${DLL})
foreach(binary IN ITEMS ${DLL} LISTS binaries)
  if(binary STREQUAL DLL)
    set(allowed_imports ${plugin_imports})
  else()
    set(allowed_imports ${program_imports})
  endif()
  read_tables(${binary} text)
  string(REGEX MATCHALL "DLL Name: [^\n]+" rows "${text}")
  set(imports "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^DLL Name: " "" name "${row}")
    string(STRIP "${name}" name)
    list(APPEND imports ${name})
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST allowed_imports)
      string(APPEND failures "${binary}: imports ${name}, which is not allowed [${allowed_imports}]\n")
    endif()
  endforeach()
  message(STATUS "${binary}: imports [${imports}]")
endforeach()
message(STATUS "${DLL}: exports [${exports}]")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
