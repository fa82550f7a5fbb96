# Project-wide helpers: warnings and test registration.

# Warnings every target of the project compiles with.
function(quorvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Compile options of test executables. Their code is assertions around
# calls into the libraries, which keep the preset's optimisation: test
# sources build at -Og (in optimised presets) with line tables only, which
# halves their compile time and still gives file and line in backtraces.
function(quorvex_test_options target)
  target_compile_options(${target} PRIVATE
    $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:-Og> -g1)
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
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      ${discover_filter}
      PROPERTIES TIMEOUT 300 ${props} ${env})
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
  add_test(NAME ${target}.exports
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DLIST=${list_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()
