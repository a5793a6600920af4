# Runs the launch tests under memcheck and fails when any process they ran
# reported an error. Every process writes its own log: the test program,
# each forked launch, and each built launcher it executes.
#
# Expects VALGRIND, LAUNCH_TESTS and LOG_DIRECTORY.

# An exit status no launch ends with (they end with 0, 1, 70 or 127), so a
# launch child with an error also fails the status check of its test.
set(memcheck_error_status 99)

file(REMOVE_RECURSE ${LOG_DIRECTORY})
file(MAKE_DIRECTORY ${LOG_DIRECTORY})

set(memcheck_options
  --tool=memcheck
  # The forked launches stay under valgrind by themselves; the launcher
  # executable the tests start needs to be followed through exec.
  --trace-children=yes
  --child-silent-after-fork=no
  # Not errors: the launcher keeps its tokens, property texts and class
  # paths (each -cp's joined path replaces the previous one, which is
  # dropped) until the process ends, by design.
  --leak-check=no
  --track-origins=yes
  --num-callers=30
  --error-exitcode=${memcheck_error_status}
  --log-file=${LOG_DIRECTORY}/memcheck.%p.log)

execute_process(
  COMMAND ${VALGRIND} ${memcheck_options} ${LAUNCH_TESTS}
  RESULT_VARIABLE tests_status)

file(GLOB logs ${LOG_DIRECTORY}/memcheck.*.log)
set(failed_logs "")
set(traced_executable FALSE)
foreach(log IN LISTS logs)
  file(READ ${log} content)
  string(REGEX MATCH "ERROR SUMMARY: ([0-9]+) errors" summary "${content}")
  # A log without a summary belongs to a process that did not end normally.
  if(NOT summary OR NOT CMAKE_MATCH_1 EQUAL 0)
    list(APPEND failed_logs ${log})
  endif()
  string(REGEX MATCH "Command: [^\n]*" command "${content}")
  if(command AND NOT command MATCHES "launch_tests")
    set(traced_executable TRUE)
  endif()
endforeach()

foreach(log IN LISTS failed_logs)
  file(READ ${log} content)
  message("---- ${log}\n${content}")
endforeach()

list(LENGTH failed_logs failed_count)
if(NOT logs)
  message(FATAL_ERROR "memcheck wrote no logs")
endif()
if(failed_count GREATER 0)
  message(FATAL_ERROR "memcheck reported errors in ${failed_count} process(es), shown above")
endif()
if(NOT traced_executable)
  message(FATAL_ERROR "no log of the launcher executable: it ran without memcheck")
endif()
if(NOT tests_status EQUAL 0)
  message(FATAL_ERROR "the launch tests under memcheck ended with status ${tests_status}")
endif()
message(STATUS "memcheck: no errors in ${LOG_DIRECTORY}")
