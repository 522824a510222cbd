# Runs a fuzz target once over every file of its seed corpus and of fuzz/regressions
# (all targets' regression inputs: each target must stand every one of them). Files are
# listed when the test runs, so that a new regression input needs no new configure.
#   cmake -DFUZZER=<binary> -DINPUTS=<corpus dir> -DREGRESSIONS=<dir> -P replay.cmake
file(GLOB_RECURSE inputs LIST_DIRECTORIES false "${INPUTS}/*" "${REGRESSIONS}/*")
list(FILTER inputs EXCLUDE REGEX "/\\.[^/]*$|README")
list(LENGTH inputs count)
if(count EQUAL 0)
  message(FATAL_ERROR "no inputs under ${INPUTS} or ${REGRESSIONS}")
endif()
message(STATUS "replaying ${count} inputs through ${FUZZER}")
execute_process(COMMAND ${FUZZER} -timeout=60 -rss_limit_mb=2048 -close_fd_mask=1 ${inputs}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}) on one of the inputs")
endif()
