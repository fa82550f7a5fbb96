# cmake -DMODE=check|record -DABIDW=<abidw> -DABIDIFF=<abidiff>
#       -DLIBRARY=<libqxapi.so> -DINTERFACES=<interfaces object>
#       -DBASELINE=<folder of the recorded .abi files> -DWORK=<build folder>
#       [-DSUPPRESSIONS=<abidiff suppression file>]
#       -P CheckAbi.cmake
# check: writes the current ABI of both objects to WORK and compares it with
# the baseline (imaging/abi/CMakeLists.txt says what fails); record: writes
# it to BASELINE.
foreach(tool ABIDW ABIDIFF)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "abidw and abidiff are needed: install abigail-tools (scripts/deps)")
  endif()
endforeach()

# What stays the same from build to build: no source locations, paths or
# needed libraries; exported interfaces only.
set(abidw_options --exported-interfaces-only --no-show-locs --no-corpus-path --no-comp-dir-path --no-elf-needed)

function(write_abi object file)
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file ${file} ${object}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "abidw failed on ${object} (${rc}): ${err}")
  endif()
endfunction()

function(soname_of file out)
  file(STRINGS ${file} corpus LIMIT_COUNT 1 REGEX "<abi-corpus ")
  if(corpus MATCHES "soname='([^']*)'")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(objects qxapi interfaces)
set(qxapi_object ${LIBRARY})
set(interfaces_object ${INTERFACES})
set(record_command "cmake --build --preset release --target qxapi_abi_record")

if(MODE STREQUAL "record")
  foreach(name IN LISTS objects)
    write_abi(${${name}_object} ${BASELINE}/${name}.abi)
  endforeach()
  message(STATUS "recorded ${BASELINE}/qxapi.abi and ${BASELINE}/interfaces.abi: commit them")
  return()
endif()

file(MAKE_DIRECTORY ${WORK})
foreach(name IN LISTS objects)
  write_abi(${${name}_object} ${WORK}/${name}.abi)
endforeach()

# A new soname may break the ABI, but only once its baseline is recorded:
# until then nothing would guard it.
soname_of(${BASELINE}/qxapi.abi recorded_soname)
soname_of(${WORK}/qxapi.abi soname)
if(NOT soname STREQUAL recorded_soname)
  message(FATAL_ERROR "the soname changed from ${recorded_soname} to ${soname}, which has no baseline: "
                      "record the baseline for soname ${soname} (${record_command}) and commit it")
endif()

set(abidiff_options "")
if(SUPPRESSIONS)
  list(APPEND abidiff_options --suppressions ${SUPPRESSIONS})
endif()

# abidiff's exit status: bit 1 an error, 2 a usage error, 4 an ABI change,
# 8 an incompatible one. Only a removed function or variable sets bit 8, so
# the decision is made on bit 4 of a second run that leaves added functions
# and variables out: whatever it still finds is a change, not an addition.
function(compare name options out_rc out_report)
  execute_process(COMMAND ${ABIDIFF} ${abidiff_options} ${options} ${BASELINE}/${name}.abi ${WORK}/${name}.abi
    RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
  if(NOT rc MATCHES "^[0-9]+$")
    message(FATAL_ERROR "abidiff did not run on ${name}.abi: ${rc}")
  endif()
  math(EXPR tool_error "${rc} & 3")
  if(tool_error)
    message(FATAL_ERROR "abidiff failed on ${name}.abi (${rc}): ${err}")
  endif()
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_report} "${report}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(name IN LISTS objects)
  compare(${name} "" rc report)
  if(rc EQUAL 0)
    continue()
  endif()
  compare(${name} --no-added-syms changes changes_report)
  if(changes)
    list(APPEND failures ${name})
    message("${name}: changed against the baseline ${BASELINE}/${name}.abi under the soname ${soname}, "
            "not only by added functions and variables:\n${changes_report}")
  else()
    message("${name}: functions or variables added to the baseline; record it anew to guard them too:\n${report}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the ABI of ${failures} changed while the soname stayed ${soname}: "
                      "keep it, or change the soname and record the baseline for the new one (${record_command})")
endif()
message(STATUS "the ABI of libqxapi.so (${soname}) and of its installed interfaces is the recorded one or adds to it")
