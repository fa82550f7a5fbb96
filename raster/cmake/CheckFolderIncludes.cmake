# cmake -DSOURCE=<raster/src> -P CheckFolderIncludes.cmake
# Fails when an include, in any spelling, breaks the rules the heads of
# display/ and algorithms/ state: neither folder includes the other,
# display/ includes no toolkit header, and of display/ only the export
# builds on the canvas.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/IncludeRules.cmake)

set(found "")
include_rule(ROOT "${SOURCE}" FOLDER display FORBID algorithms/ wx/ gtk/ gdk/ X11/)
include_rule(ROOT "${SOURCE}" FOLDER display FORBID display/canvas.h EXCEPT canvas.cpp raster_display.cpp)
include_rule(ROOT "${SOURCE}" FOLDER algorithms FORBID display/)
if(found)
  message(FATAL_ERROR "includes against the folders' rules:\n${found}")
endif()
