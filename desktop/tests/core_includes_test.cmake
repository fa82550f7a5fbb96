# cmake -DSOURCE=<desktop/src> -DWORK=<scratch folder> -P core_includes_test.cmake
# The check of core/'s includes refuses every spelling of a gui/ or toolkit
# header planted in a copy of the sources, and lets core/'s own through.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PlantedIncludes.cmake)
planted_includes(CHECK ${CMAKE_CURRENT_LIST_DIR}/../cmake/CheckCoreIncludes.cmake SOURCE "${SOURCE}" WORK "${WORK}"
  PLANTED
    core/protocol.cpp "#include <gui/about_box.h>"
    core/protocol.cpp "#include \"gui/about_box.h\""
    core/protocol.cpp "#include \"../gui/about_box.h\""
    core/protocol.cpp "#include \"core/../gui/about_box.h\""
    core/protocol.h "  #  include <gui/about_box.h>"
    core/protocol.cpp "#include <wx/string.h>"
    core/protocol.cpp "#include \"wx/string.h\""
  ALLOWED
    core/protocol.cpp "#include \"core/exceptions.h\""
    core/protocol.cpp "#include \"exceptions.h\""
    core/protocol.cpp "#include <string>")
