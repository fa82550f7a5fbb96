# cmake -DSOURCE=<desktop/src> -P CheckCoreIncludes.cmake
# Fails when a file of core/ includes a toolkit header (wx/...) or a header
# of gui/, in any spelling: the windowless core includes neither.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/IncludeRules.cmake)

set(found "")
include_rule(ROOT "${SOURCE}" FOLDER core FORBID gui/ wx/)
if(found)
  message(FATAL_ERROR "core/ includes the toolkit or gui/:\n${found}")
endif()
