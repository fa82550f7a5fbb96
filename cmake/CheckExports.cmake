# cmake -DLIB=<shared library> -DLIST=<expected exports> -P CheckExports.cmake
# Compares the demangled dynamic symbols a library defines with a checked-in
# list (one name per line; lines starting with # are comments).
execute_process(COMMAND nm -DC --defined-only ${LIB}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

string(REPLACE "\n" ";" lines "${nm_out}")
set(actual "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

file(STRINGS ${LIST} wanted_lines)
set(expected "")
foreach(line IN LISTS wanted_lines)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND expected "${line}")
  endif()
endforeach()
list(REMOVE_DUPLICATES expected)
list(SORT expected)

set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
if(extra OR missing)
  list(JOIN extra "\n  " extra_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "exports of ${LIB} differ from ${LIST}\nunexpected:\n  ${extra_text}\nmissing:\n  ${missing_text}")
endif()
list(LENGTH actual n)
message(STATUS "${n} exports as listed")
