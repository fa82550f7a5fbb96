# cmake -DFOLDER=<src/core> -P CheckCoreIncludes.cmake
# Fails when a file of the folder includes a toolkit header (<wx/...>) or a
# header of gui/: the windowless core includes neither.
file(GLOB files "${FOLDER}/*.h" "${FOLDER}/*.cpp")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*(<wx/|\"gui/)")
  foreach(line IN LISTS lines)
    get_filename_component(name "${file}" NAME)
    string(APPEND found "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no sources in ${FOLDER}")
endif()
if(found)
  message(FATAL_ERROR "core/ includes the toolkit or gui/:\n${found}")
endif()
