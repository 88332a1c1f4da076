# The command line's conventions, through the program itself: a script read
# from standard input (its includes lead from the current folder), --quiet and
# --verbose before or after the subcommand, and the captured-walk example run
# with --out from another folder, which finds its walk beside the script.
# Run by ctest:
#   cmake -DKALVERN=.../kalvern -DWORK=dir [-DWINE=wine] [-DPLUGIN=... -DEXAMPLES=...] -P command_line_test.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED KALVERN OR NOT DEFINED WORK)
  message(FATAL_ERROR "command_line_test.cmake needs -DKALVERN=... -DWORK=...")
endif()
set(runner)
if(DEFINED WINE AND NOT WINE STREQUAL "")
  set(runner "${WINE}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/pieces")
file(WRITE "${WORK}/pieces/piece.kvs" "echo the piece ran\n")
file(WRITE "${WORK}/main.kvs" "object A at 1 2 3\ninclude pieces/piece.kvs\nsave a.scene\necho done\n")

set(failures "")
# kalvern's answer to ARGN (stdin from INPUT, or nothing) into out, err and rc.
function(kalvern input)
  if(input STREQUAL "")
    set(input /dev/null)
  endif()
  execute_process(COMMAND ${runner} "${KALVERN}" ${ARGN} WORKING_DIRECTORY "${WORK}" INPUT_FILE "${input}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()
# A failure unless the last answer exited with want_rc and its output matches the regular expression pattern.
macro(expect what want_rc pattern)
  if(NOT rc EQUAL ${want_rc} OR NOT "${out}${err}" MATCHES "${pattern}")
    string(APPEND failures "${what}: exit ${rc} (want ${want_rc}), said:\n${out}${err}  want: ${pattern}\n")
  endif()
endmacro()

# Standard input: the include leads from the current folder, the script is named <stdin> in messages.
kalvern("${WORK}/main.kvs" run -)
expect("run - < main.kvs" 0 "^the piece ran\nwrote a.scene\ndone\n$")
file(WRITE "${WORK}/bad.kvs" "echo one\njump\n")
kalvern("${WORK}/bad.kvs" run -)
expect("run - < bad.kvs" 1 "^one\nkalvern: <stdin>:2: unknown command 'jump'\n$")

# Quiet leaves out the lines about files written; verbose adds each line with its place.
foreach(args "run;main.kvs;--quiet" "-q;run;main.kvs")
  kalvern("" ${args})
  expect("${args}" 0 "^the piece ran\ndone\n$")
endforeach()
kalvern("" run main.kvs --verbose)
expect("run main.kvs --verbose" 0
  "^[+] main.kvs:1: object A at 1 2 3\n[+] main.kvs:2: include pieces/piece.kvs\n[+] main.kvs:2: piece.kvs:1: echo the piece ran\nthe piece ran\n")

# The captured walk from a folder that holds no walks, its outputs elsewhere.
if(DEFINED PLUGIN AND DEFINED EXAMPLES)
  kalvern("" run "${EXAMPLES}/captured_walk.kvs" --plugin "${PLUGIN}" --out out --no-picture -D frames=48 --quiet)
  expect("run captured_walk.kvs --out out" 0 "frames played: +49\n")
  if(NOT EXISTS "${WORK}/out/captured_walk.csv")
    string(APPEND failures "run captured_walk.kvs --out out wrote no out/captured_walk.csv\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
