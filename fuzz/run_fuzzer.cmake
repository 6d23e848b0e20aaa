# One fuzz smoke test, run by CTest as `cmake -P`:
#   1. FUZZER runs RUNS inputs with seed 1 and the dictionary DICT, starting
#      from the corpus CORPUS (and its subdirectories); inputs it finds go
#      to SCRATCH (emptied first, so every run starts alike), crashes to
#      ARTIFACTS.
#   2. FUZZER runs each file of REGRESSIONS once, if there are any.
# Any failure of either step fails the test.
foreach(var FUZZER CORPUS REGRESSIONS DICT SCRATCH ARTIFACTS RUNS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzzer.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH} ${ARTIFACTS})

# libFuzzer writes new inputs into its first corpus directory: the scratch
# one, never the seed corpus in the source tree.
execute_process(
  COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -dict=${DICT} -timeout=10
          -max_len=4096 -print_final_stats=1 -artifact_prefix=${ARTIFACTS}
          ${SCRATCH} ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fuzzing failed (${status}); "
                      "the crashing input is in ${ARTIFACTS}")
endif()

file(GLOB regressions LIST_DIRECTORIES false ${REGRESSIONS}/*)
list(FILTER regressions EXCLUDE REGEX "/README[^/]*$")
if(regressions)
  list(SORT regressions)
  list(LENGTH regressions count)
  message(STATUS "replaying ${count} regression inputs from ${REGRESSIONS}")
  execute_process(
    COMMAND ${FUZZER} -timeout=10 -artifact_prefix=${ARTIFACTS}
            ${regressions}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "a regression input fails (${status})")
  endif()
endif()
