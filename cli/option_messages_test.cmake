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

# exit code | the message's first line (a trailing * matches any rest) | the arguments
# Every mistake in the command line exits with 2: CLI11's own message for an
# option or word it refuses, ours for what the command line names that is not there.
set(cases
  "2|The following argument was not expected: --bogus|--bogus"
  "2|kalvern: a subcommand is required: demo, run, walks, inspect, compare, measure or validate|"
  "2|--tolerance: Value -1 not in range 0 to 1e300|compare a.csv b.csv --tolerance -1"
  "2|--tolerance: 'nan' is not a finite number (0 to 1e300)|compare a.csv b.csv --tolerance nan"
  "2|--tolerance: 'x1' is not a number (0 to 1e300)|compare a.csv b.csv --tolerance x1"
  "2|--frames: Value 0 not in range 1 to 24000|demo --frames 0"
  "2|--frames: Value 24001 not in range 1 to 24000|demo --frames 24001"
  "2|--frames: 'abc' is not a whole number (1 to 24000)|demo --frames abc"
  "2|--frames: '1.5' is not a whole number (1 to 24000)|demo --frames 1.5"
  "2|--timeout: Value 0 not in range 1 to 86400|validate x.so --timeout 0"
  "2|--timeout: Value -5 not in range 1 to 86400|validate x.so --timeout -5"
  "2|--seed: Value -1 not in range 0 to 4294967295|validate x.so --seed -1"
  "2|--seed: Value 12345678901234567890 not in range 0 to 4294967295|validate x.so --seed 12345678901234567890"
  "2|--repeat: Value 0 not in range 1 to 100000|validate x.so --repeat 0"
  "2|--repeat: 'many' is not a whole number (1 to 100000)|validate x.so --repeat many"
  "2|--out: the outputs are files in a folder, not standard output: name a folder (./- for one named -)|demo --out -"
  "2|--out: the outputs are files in a folder, not standard output: name a folder (./- for one named -)|run x.kvs --out -"
  "2|--quiet excludes --verbose|run x.kvs --quiet --verbose"
  "2|kalvern: -D wants NAME=VALUE, not frames|run x.kvs -D frames"
  # A plug-in that is not there: the same for every command that loads one.
  "2|kalvern validate: no plug-in at ${missing}: the file does not exist|validate ${missing}"
  "2|kalvern: no plug-in at ${missing}: the file does not exist|demo --plugin ${missing}"
  "2|kalvern: no plug-in at ${missing}: the file does not exist|run - --plugin ${missing}"
  "2|kalvern: no plug-in at ${missing}: the file does not exist|inspect x.scene --plugin ${missing}"
  # A path with a leading slash is the script, not a Windows-style option.
  "2|kalvern: cannot open /nonexistent/x.kvs: *|run /nonexistent/x.kvs"
  "2|kalvern: cannot open *|compare /nonexistent/a.csv /nonexistent/b.csv")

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
  if(want MATCHES "^(.*)\\*$")
    string(FIND "\n${err}" "\n${CMAKE_MATCH_1}" at)
  else()
    string(FIND "\n${err}" "\n${want}\n" at)
  endif()
  if(NOT rc EQUAL want_rc OR at LESS 0)
    string(APPEND failures "kalvern ${line}: exit ${rc} (want ${want_rc}), said:\n${err}${out}  want: ${want}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
