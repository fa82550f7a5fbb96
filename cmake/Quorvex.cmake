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

# quorvex_test(<name> SOURCES <files...> LIBS <targets...> [PER_PROCESS] [LABELS <labels...>])
# One GoogleTest executable per area. Tests are discovered before they run,
# each test in its own process, so process-global state starts fresh.
function(quorvex_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  quorvex_warnings(${name})
  quorvex_test_options(${name})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 300)
  if(QT_LABELS)
    list(APPEND props LABELS "${QT_LABELS}")
  endif()
  if(QT_ENV)
    list(APPEND props ENVIRONMENT "${QT_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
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
