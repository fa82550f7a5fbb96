# cmake -DSOURCE=<raster/src> -P CheckFolderIncludes.cmake
# Fails when an include breaks the rules the heads of display/ and
# algorithms/ state: neither folder includes the other, display/ includes no
# toolkit header, and of display/ only the export builds on the canvas.
cmake_minimum_required(VERSION 3.25)

# Appends to `found` the includes of `folder`'s files that match `pattern`,
# except in the files named in the remaining arguments.
function(check_includes folder pattern)
  file(GLOB files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  if(NOT files)
    message(FATAL_ERROR "no sources in ${SOURCE}/${folder}")
  endif()
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name IN_LIST ARGN)
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*${pattern}")
    foreach(line IN LISTS lines)
      string(APPEND found "  ${folder}/${name}: ${line}\n")
    endforeach()
  endforeach()
  set(found "${found}" PARENT_SCOPE)
endfunction()

set(found "")
check_includes(display "[<\"]algorithms/")
check_includes(display "<(wx|gtk|gdk|X11)/")
check_includes(display "[<\"]display/canvas\\.h" canvas.cpp raster_display.cpp)
check_includes(algorithms "[<\"]display/")
if(found)
  message(FATAL_ERROR "includes against the folders' rules:\n${found}")
endif()
