# A run of TARGET with a scratch folder of its own (QUORVEX_FUZZ_SCRATCH),
# removed after the run: libFuzzer ends without the exit handlers that
# would remove it. With REPLAY, each input of CORPUS once; else a short
# fuzzing run into a fresh copy of CORPUS under WORK, its artifacts there
# too. Fails when the run does.
if(IS_DIRECTORY /dev/shm)
  set(root /dev/shm)
elseif(DEFINED ENV{TMPDIR})
  set(root $ENV{TMPDIR})
else()
  set(root /tmp)
endif()
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef suffix)
set(scratch ${root}/quorvex-fuzz-run-${suffix})
file(MAKE_DIRECTORY ${scratch})
set(ENV{QUORVEX_FUZZ_SCRATCH} ${scratch})

if(REPLAY)
  execute_process(COMMAND ${TARGET} ${OPTIONS} -runs=0 ${CORPUS} RESULT_VARIABLE result)
else()
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
  file(GLOB seeds ${CORPUS}/*)
  if(seeds)
    file(COPY ${seeds} DESTINATION ${WORK}/corpus)
  endif()
  execute_process(
    COMMAND ${TARGET} ${OPTIONS} -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
    RESULT_VARIABLE result)
endif()
file(REMOVE_RECURSE ${scratch})
if(NOT result EQUAL 0)
  if(REPLAY)
    message(FATAL_ERROR "replay of ${CORPUS} failed (${result})")
  endif()
  file(GLOB found ${WORK}/artifacts/*)
  message(FATAL_ERROR "fuzzing run failed (${result}); artifacts: ${found}")
endif()
