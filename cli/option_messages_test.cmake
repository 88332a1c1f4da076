# Bad command-line options: each is refused with its exit code and a message
# that names the option and the values it takes.  Run by ctest:
#   cmake -DKALVERN=.../kalvern [-DWINE=wine] -P option_messages_test.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED KALVERN)
  message(FATAL_ERROR "option_messages_test.cmake needs -DKALVERN=...")
endif()
set(runner)
# A plug-in path that does not exist; Windows programs under Wine reach / as Z:.
set(missing /nonexistent.so)
if(DEFINED WINE AND NOT WINE STREQUAL "")
  set(runner "${WINE}")
  set(missing Z:/nonexistent.so)
endif()

# exit code | the message's first line | the arguments
set(cases
  "109|The following argument was not expected: --bogus|--bogus"
  "106|kalvern: a subcommand is required: demo, run, walks, inspect, compare or validate|"
  "105|--tolerance: Value -1 not in range 0 to 1e300|compare a.csv b.csv --tolerance -1"
  "105|--tolerance: Value nan not in range 0 to 1e300|compare a.csv b.csv --tolerance nan"
  "105|--frames: Value 0 not in range 1 to 24000|demo --frames 0"
  "105|--frames: Value 24001 not in range 1 to 24000|demo --frames 24001"
  "105|--timeout: Value 0 not in range 1 to 86400|validate x.so --timeout 0"
  "105|--timeout: Value -5 not in range 1 to 86400|validate x.so --timeout -5"
  "105|--seed: Value -1 not in range 0 to 4294967295|validate x.so --seed -1"
  "105|--seed: Value 12345678901234567890 not in range 0 to 4294967295|validate x.so --seed 12345678901234567890"
  "105|--repeat: Value 0 not in range 1 to 100000|validate x.so --repeat 0"
  "2|kalvern validate: no plug-in at ${missing}: the file does not exist|validate ${missing}")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 want_rc)
  list(GET parts 1 want)
  list(LENGTH parts n)
  set(args "")
  set(line "")
  if(n GREATER 2)
    list(GET parts 2 line)
    separate_arguments(args UNIX_COMMAND "${line}")
  endif()
  execute_process(COMMAND ${runner} "${KALVERN}" ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
  # Wine may add lines of its own: the message must be one whole line.
  string(REPLACE "\r" "" err "${err}")
  string(FIND "\n${err}" "\n${want}\n" at)
  if(NOT rc EQUAL want_rc OR at LESS 0)
    string(APPEND failures "kalvern ${line}: exit ${rc} (want ${want_rc}), said:\n${err}${out}  want: ${want}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
