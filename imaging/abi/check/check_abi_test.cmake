# cmake -DCHECK=<CheckAbi.cmake> -DABIDW=<abidw> -DABIDIFF=<abidiff>
#       -DSUPPRESSIONS=<suppression file> -DWORK=<scratch folder>
#       -DLIBRARY_<change>=<fixture library> -DINTERFACES_<change>=<fixture object>
#       -P check_abi_test.cmake
# Records the fixtures as they were (RECORDED) and runs the ABI check on each
# change: what it must refuse, what it must let pass, and the text that
# shows why.
file(REMOVE_RECURSE ${WORK})
set(baseline ${WORK}/baseline)
file(MAKE_DIRECTORY ${baseline})

function(run_check mode library interfaces work out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DABIDW=${ABIDW} -DABIDIFF=${ABIDIFF}
    -DLIBRARY=${library} -DINTERFACES=${interfaces} -DBASELINE=${baseline} -DWORK=${work}
    -DSUPPRESSIONS=${SUPPRESSIONS} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(record ${LIBRARY_RECORDED} ${INTERFACES_RECORDED} ${WORK}/record rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "recording the fixtures failed:\n${text}")
endif()

# change | changed object (LIBRARY or INTERFACES) | expected | text the output must hold
set(cases
  "FIELD_TYPE|LIBRARY|fails|type of 'int32_t label' changed"
  "MOVED_FIELDS|LIBRARY|fails|offset changed from 0 to 1344 (in bits)"
  "RETURN_TYPE|LIBRARY|fails|return type changed"
  "ADDED_FUNCTION|LIBRARY|passes|[A] 'function int FixtureSaveEx(unsigned int, const char*, unsigned long long int*)'"
  "SONAME|LIBRARY|fails|record the baseline for soname libqxapi_abi_fixture.so.1"
  "RENUMBERED_ENUM|INTERFACES|fails|'FixtureKind::KindXYZ' from value '1' to '2'"
  "ADDED_OPERATION|INTERFACES|fails|MarkedCount"
  "STANDARD_LIBRARY|INTERFACES|passes|is the recorded one"
  "RECORDED|LIBRARY|passes|is the recorded one")

set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 change)
  list(GET fields 1 object)
  list(GET fields 2 expected)
  list(GET fields 3 expected_text)
  set(library ${LIBRARY_RECORDED})
  set(interfaces ${INTERFACES_RECORDED})
  if(object STREQUAL "LIBRARY")
    set(library ${LIBRARY_${change}})
  else()
    set(interfaces ${INTERFACES_${change}})
  endif()
  run_check(check ${library} ${interfaces} ${WORK}/${change} rc text)
  if(rc EQUAL 0)
    set(outcome passes)
  else()
    set(outcome fails)
  endif()
  # CMake wraps the lines of an error message.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
  string(FIND "${flat}" "${expected_text}" at)
  if(NOT outcome STREQUAL expected OR at EQUAL -1)
    string(APPEND wrong "\n${change}: the check ${outcome} (expected: ${expected}, saying \"${expected_text}\"):\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(wrong)
  message(FATAL_ERROR "the ABI check decided wrongly:${wrong}")
endif()
message(STATUS "the ABI check refuses every change but additions and a standard library's own")
