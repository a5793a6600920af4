# Runs one fuzz target for a bounded time: FUZZ_SECONDS from the
# environment, else DEFAULT_SECONDS. New inputs go to WORK/corpus, a
# failing input to WORK/findings; the seeds are only read.
if(DEFINED ENV{FUZZ_SECONDS})
  set(seconds $ENV{FUZZ_SECONDS})
else()
  set(seconds ${DEFAULT_SECONDS})
endif()
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)

# close_fd_mask=3 quiets the code under test; libFuzzer and the
# sanitizers keep reporting on their own copy of standard error.
execute_process(
  COMMAND ${TARGET} -max_total_time=${seconds} -max_len=${MAX_LEN} -timeout=10
          -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1
          -artifact_prefix=${WORK}/findings/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a failing input (status ${result}); it is in "
                      "${WORK}/findings. Run the target on that file to see why.")
endif()
