# cmake -DSOURCE=<raster/src> -DWORK=<scratch folder> -P folder_includes_test.cmake
# The check of display/'s and algorithms/' includes refuses every spelling
# of a forbidden include planted in a copy of the sources, and lets the
# allowed ones through.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PlantedIncludes.cmake)
planted_includes(CHECK ${CMAKE_CURRENT_LIST_DIR}/../cmake/CheckFolderIncludes.cmake SOURCE "${SOURCE}" WORK "${WORK}"
  PLANTED
    display/labels.cpp "#include \"canvas.h\""
    display/labels.cpp "#include \"./canvas.h\""
    display/labels.cpp "#include <display/canvas.h>"
    display/viewpane.h "#include \"../algorithms/grey8.h\""
    display/renderers.cpp "#include <algorithms/grey8.h>"
    display/renderers.cpp "#include <gtk/gtk.h>"
    display/renderers.cpp "#include \"wx/window.h\""
    algorithms/sobel.cpp "#include \"../display/frame.h\""
    algorithms/sobel.cpp "#include <display/frame.h>"
    algorithms/levels.cpp "# include \"raster_core/../display/frame.h\""
  ALLOWED
    display/canvas.cpp "#include \"canvas.h\""
    display/labels.cpp "#include \"frame.h\""
    algorithms/sobel.cpp "#include \"../raster_core/clamp.h\""
    algorithms/sobel.cpp "#include <gauss/gauss.h>")
