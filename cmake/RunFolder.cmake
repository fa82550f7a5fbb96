# The temporary folder of one CTest run: <base>/<pid>-<start>, named after
# the CTest process (its id and its start time, so that a later process with
# the same id is another run). Two runs on one build (a developer's
# `ctest -R X` beside a long run) each have their own.
#
# Included by CTest as it reads the tests (QUORVEX_RUN_BASE set before, the
# top folder's TEST_INCLUDE_FILES): points CTest's own TMPDIR, which every
# test inherits, at the run's folder.
#
# Run as a script by the run's first and last tests (the fixture
# quorvex_tmp), their TMPDIR the run's folder:
#   cmake -DQUORVEX_RUN_BASE=<base> -DQUORVEX_RUN_STEP=make -P RunFolder.cmake
#   cmake -DQUORVEX_RUN_BASE=<base> -DQUORVEX_RUN_STEP=remove -P RunFolder.cmake
# `remove` removes the run's folder with all it holds, and whatever else the
# base holds but the folders of runs that still run (what a killed run
# left); it fails, naming what is left, when that cannot be done.

# The name of the run of process <pid> ("self" or a number) in <out>; empty
# when it does not run.
function(_quorvex_run_name pid out)
  set(name "")
  if(EXISTS /proc/${pid}/stat)
    file(READ /proc/${pid}/stat stat)
    # pid (name) state ...: the fields after the name, the start time the
    # 22nd field of all.
    string(FIND "${stat}" ")" close REVERSE)
    math(EXPR after "${close} + 2")
    string(SUBSTRING "${stat}" ${after} -1 fields)
    string(REPLACE " " ";" fields "${fields}")
    list(GET fields 19 start)
    string(REGEX MATCH "^[0-9]+" id "${stat}")
    set(name ${id}-${start})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

if(NOT DEFINED QUORVEX_RUN_STEP)
  # Read by CTest.
  _quorvex_run_name(self run)
  set(ENV{TMPDIR} ${QUORVEX_RUN_BASE}/${run})
  return()
endif()

set(folder "$ENV{TMPDIR}")
get_filename_component(parent "${folder}" DIRECTORY)
get_filename_component(name "${folder}" NAME)
if(NOT parent STREQUAL QUORVEX_RUN_BASE OR NOT name MATCHES "^[0-9]+-[0-9]+$")
  message(FATAL_ERROR "TMPDIR (${folder}) is not a run's folder in ${QUORVEX_RUN_BASE}: run by CTest")
endif()

if(QUORVEX_RUN_STEP STREQUAL "make")
  file(MAKE_DIRECTORY ${folder})
  return()
elseif(NOT QUORVEX_RUN_STEP STREQUAL "remove")
  message(FATAL_ERROR "QUORVEX_RUN_STEP is make or remove")
endif()

# Whether <entry> of the base is the folder of a run that still runs, other
# than this one.
function(_quorvex_other_run_runs entry out)
  set(runs FALSE)
  if(NOT entry STREQUAL name AND entry MATCHES "^([0-9]+)-[0-9]+$")
    _quorvex_run_name(${CMAKE_MATCH_1} now)
    if(now STREQUAL entry)
      set(runs TRUE)
    endif()
  endif()
  set(${out} ${runs} PARENT_SCOPE)
endfunction()

# A process the run's tests started may still be ending (a killed test's
# X server, its temporary folder's watcher): tried again for a while.
foreach(attempt RANGE 50)
  set(left "")
  file(GLOB entries RELATIVE ${QUORVEX_RUN_BASE} ${QUORVEX_RUN_BASE}/* ${QUORVEX_RUN_BASE}/.*)
  foreach(entry IN LISTS entries)
    _quorvex_other_run_runs(${entry} runs)
    if(NOT runs)
      execute_process(COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUORVEX_RUN_BASE}/${entry} ERROR_QUIET)
      if(EXISTS ${QUORVEX_RUN_BASE}/${entry} OR IS_SYMLINK ${QUORVEX_RUN_BASE}/${entry})
        list(APPEND left ${entry})
      endif()
    endif()
  endforeach()
  if(NOT left)
    break()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.2)
endforeach()
if(left)
  file(GLOB_RECURSE files LIST_DIRECTORIES TRUE RELATIVE ${QUORVEX_RUN_BASE} ${QUORVEX_RUN_BASE}/*)
  list(JOIN files "\n  " files)
  message(FATAL_ERROR "the run's temporary folder could not be removed; left in ${QUORVEX_RUN_BASE}:\n  ${files}")
endif()
# The base too, once no run has a folder there.
file(GLOB entries ${QUORVEX_RUN_BASE}/*)
if(NOT entries)
  execute_process(COMMAND rmdir ${QUORVEX_RUN_BASE} ERROR_QUIET)
endif()
