# Project-wide helpers: warnings and test registration.

# Warnings every target of the project compiles with.
function(quorvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Compile options of test executables. Their code is assertions around
# calls into the libraries, which keep the preset's optimisation: test
# sources build at -Og (in optimised and sanitizer presets) with line tables
# only, which halves their compile time (the sanitizers' checks stay in
# every line) and still gives file and line in backtraces. They compile
# four to a unit (a unity build): the headers, GoogleTest's and the
# toolkit's, took half their time, parsed once per source. A source keeps
# its using-directives and helpers in its anonymous namespace, named so
# that they meet no other source's; a preset that builds each source alone
# (QUORVEX_TEST_UNITY off, the asan one) fails a source that leans on a name
# only another source of its unit declares. GCC flags a fixture of a
# source's anonymous namespace as the base of GoogleTest's test classes once
# the source is included in a unit (-Wsubobject-linkage): every class
# involved is the unit's own.
option(QUORVEX_TEST_UNITY "Compile test sources four to a unit" ON)
function(quorvex_test_options target)
  if(QUORVEX_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(${target} PRIVATE -Og -g1)
  else()
    target_compile_options(${target} PRIVATE $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-Og> -g1)
  endif()
endfunction()

# The run's temporary folder: every test's $TMPDIR is a folder of the CTest
# run's own, <build>/test-tmp/<run> (cmake/RunFolder.cmake), made by the
# run's first test and removed, with all that is in it, by its last (the
# CTest fixture quorvex_tmp), so that nothing a test leaves there (a killed
# one's files included) outlives the run, and two runs on one build leave
# each other's alone. The GUI test processes keep a folder of their own
# inside it (own_temporary_folder.h).
set(QUORVEX_TEST_TMPDIR ${PROJECT_BINARY_DIR}/test-tmp)
set(QUORVEX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUORVEX_RUN_FOLDER_PROPERTIES FIXTURES_REQUIRED quorvex_tmp)

# The fixture's two tests, and CTest's TMPDIR set as it reads the tests;
# called once, where testing is enabled. Unless WITHOUT_CHECK, the check that
# two runs side by side keep their folders apart and leave none behind comes
# along.
function(quorvex_run_folder)
  cmake_parse_arguments(QR "WITHOUT_CHECK" "" "" ${ARGN})
  set(script ${QUORVEX_CMAKE_DIR}/RunFolder.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/quorvex_run_folder.cmake)
  file(WRITE ${include} "set(QUORVEX_RUN_BASE [==[${QUORVEX_TEST_TMPDIR}]==])\ninclude([==[${script}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
  foreach(step make remove)
    add_test(NAME quorvex.tmp.${step}
      COMMAND ${CMAKE_COMMAND} -DQUORVEX_RUN_BASE=${QUORVEX_TEST_TMPDIR} -DQUORVEX_RUN_STEP=${step} -P ${script})
  endforeach()
  set_tests_properties(quorvex.tmp.make PROPERTIES FIXTURES_SETUP quorvex_tmp)
  set_tests_properties(quorvex.tmp.remove PROPERTIES FIXTURES_CLEANUP quorvex_tmp)
  if(NOT QR_WITHOUT_CHECK)
    add_test(NAME quorvex.tmp.runs_apart
      COMMAND ${QUORVEX_CMAKE_DIR}/run_folder_test.sh ${QUORVEX_CMAKE_DIR} ${CMAKE_COMMAND} ${CMAKE_CTEST_COMMAND}
              ${CMAKE_GENERATOR})
    set_tests_properties(quorvex.tmp.runs_apart PROPERTIES TIMEOUT 120 ${QUORVEX_RUN_FOLDER_PROPERTIES})
  endif()
endfunction()

# Gives every test of the calling folder (those added so far and later: at
# the folder's end) the run's temporary folder. The functions here that add
# tests call it; a folder that calls add_test itself calls it too.
function(quorvex_tests_use_run_folder)
  get_property(deferred DIRECTORY PROPERTY QUORVEX_RUN_FOLDER_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY QUORVEX_RUN_FOLDER_DEFERRED ON)
    cmake_language(DEFER CALL _quorvex_tests_use_run_folder)
  endif()
endfunction()

function(_quorvex_tests_use_run_folder)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES ${QUORVEX_RUN_FOLDER_PROPERTIES})
  endif()
endfunction()

# What every GUI test adds to its own properties. A GUI test is a process
# and an X server of its own (and what it starts: a window manager, the
# program) that take turns, about one core's work together (user and system
# time over wall time, under the sanitizers too): it counts as one of
# CTest's -j. scripts/test gives the tests that run beside a build half the
# cores.
set(QUORVEX_GUI_TEST_PROPERTIES LABELS gui PROCESSORS 1)

# quorvex_discover_tests(<target> [gtest_discover_tests options...])
# The tests of a GoogleTest binary found when CTest runs (each test one
# process), with the run's temporary folder; PROPERTIES, when given, last.
function(quorvex_discover_tests target)
  cmake_parse_arguments(QD "" "" "PROPERTIES" ${ARGN})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${QD_UNPARSED_ARGUMENTS}
    PROPERTIES ${QUORVEX_RUN_FOLDER_PROPERTIES} ${QD_PROPERTIES})
endfunction()

# quorvex_test(<name> SOURCES <files...> LIBS <targets...> [MAIN <target>]
#              [PER_PROCESS] [FRESH <suites...>] [SHARDS <n>]
#              [LABELS <labels...>] [ENV <VAR=value...>])
# One GoogleTest executable per area; MAIN names a library that holds its
# main() (default: GoogleTest's). By default CTest runs it whole, split into
# <n> shards (default 3) that run side by side, so the start-up of a large
# binary is paid a few times rather than once per test. Every binary passes
# run whole: tests reset the process state they use (the white-box imaging
# binaries' main resets the library before each test). Tests of what only a
# fresh process shows check through test_support::in_fresh_process
# (tests/support/include/test_support/fresh_process.h): their suites, named
# by FRESH (or the whole binary, PER_PROCESS), run one test per process,
# discovered before they run, so that the checks run in that process. In the
# sanitizer presets every test reads LeakSanitizer's suppressions
# (cmake/lsan.supp: what third-party libraries such as fontconfig keep).
function(quorvex_test name)
  cmake_parse_arguments(QT "PER_PROCESS" "SHARDS;MAIN" "SOURCES;LIBS;LABELS;ENV;FRESH" ${ARGN})
  if(NOT QT_MAIN)
    set(QT_MAIN GTest::gtest_main)
  endif()
  quorvex_tests_use_run_folder()
  add_executable(${name} ${QT_SOURCES})
  quorvex_warnings(${name})
  quorvex_test_options(${name})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock ${QT_MAIN})
  set(props "")
  if(QT_LABELS)
    list(APPEND props LABELS "${QT_LABELS}")
  endif()
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    list(APPEND QT_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  if(QT_ENV)
    set(env ENVIRONMENT "${QT_ENV}")
  endif()
  set(fresh_filter "")
  set(discover_filter "")
  if(QT_FRESH)
    list(TRANSFORM QT_FRESH PREPEND "*")
    list(TRANSFORM QT_FRESH APPEND ".*")
    list(JOIN QT_FRESH ":" fresh_filter)
    set(discover_filter TEST_FILTER "${fresh_filter}")
  endif()
  if(QT_PER_PROCESS OR QT_FRESH)
    # gtest_discover_tests splits a list value among its properties.
    list(LENGTH QT_ENV env_count)
    if(env_count GREATER 1)
      message(FATAL_ERROR "quorvex_test(${name}): tests run one per process take one ENV variable: ${QT_ENV}")
    endif()
    quorvex_discover_tests(${name} ${discover_filter} PROPERTIES TIMEOUT 300 ${props} ${env})
  endif()
  if(QT_PER_PROCESS)
    return()
  endif()
  set(args "")
  if(fresh_filter)
    set(args "--gtest_filter=-${fresh_filter}")
  endif()
  if(NOT QT_SHARDS)
    set(QT_SHARDS 3)
  endif()
  math(EXPR last "${QT_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(test ${name}.shard${index})
    add_test(NAME ${test} COMMAND ${name} ${args})
    set_tests_properties(${test} PROPERTIES TIMEOUT 600
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${QT_SHARDS};GTEST_SHARD_INDEX=${index};${QT_ENV}"
      ${props})
  endforeach()
endfunction()

# quorvex_export_check(<shared library target> <list file>)
# A CTest check that the library exports exactly the names in the list.
function(quorvex_export_check target list_file)
  if(QUORVEX_FUZZ)
    return()
  endif()
  quorvex_tests_use_run_folder()
  add_test(NAME ${target}.exports
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DLIST=${list_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()
