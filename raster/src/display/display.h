// The display window behind <lattix/display.h> (raster_display, compiled
// into liblattix.so): an image in a host's window with zoom, gamma, channel
// selection, scroll bars, information box, sample labels, rubber band,
// selection outline and overlay. It includes nothing of algorithms/.
//
// Rooms, by feature:
//   export          raster_display.cpp (the record behind raster_display_t,
//                   every call handed to the canvas), overlay.cpp
//                   (raster_overlay_t)
//   canvas          canvas.h: the container on the host's window (layout of
//                   pane, bars and corner, scroll state, overlay copy, event
//                   callback, input routing); view_geometry.h (view size,
//                   extent, scroll offset, ratio); window_texts.h (the
//                   process's table of window texts)
//   viewer          image_client.h: descriptor copy, zoom, gamma, channels,
//                   selection, view/image conversions, wheel and keys;
//                   renderers.cpp (one render kernel per organisation,
//                   format and channel mode), checkerboard.h (beyond the
//                   image), samples.h (one sample from memory or the data
//                   source, half floats)
//   view pane       viewpane.h: the base frame, the paint sequence, the mouse
//                   tools; tool_mode.h (the process-wide tool mode and its
//                   cursors), context_menu.h (the popup's items)
//   painting        painting.h: the paint steps, in overlay_painter.cpp,
//                   labels.cpp, info_box.cpp and composition.cpp (band and
//                   outline over the base frame); cairo_helpers.h (cairo over
//                   a frame, the pinned face, text extents); frame.h (32-bit
//                   frames, 0x00RRGGBB)
//
// Ports: offers raster_display_t (<lattix/display.h>); implements the
// host-facing window_client_t and needs a window_host_t
// (<lattix/window_host.h>: the desktop's toolkit window, the tests'
// in-memory host). Inside, canvas_t implements the two owner interfaces:
// viewer_owner_t (image_client.h) for the viewer and pane_owner_t
// (viewpane.h) for the view pane.
//
// Rules: no toolkit header; the host is reached only through window_host_t,
// and only while attached (a detached display makes no host call). Arrows
// point down from the canvas: of the other rooms only the export builds on
// canvas.h, and the viewer and the pane know the canvas by their owner
// interfaces (the test raster.folder_includes fails on a toolkit header, on
// algorithms/ or on canvas.h elsewhere). Beyond <lattix/...>, cairo and the
// standard library, only raster_core/ and platform/ are included. Drawing is
// cairo's (no hand-written rasterisers), and cairo comes in through
// cairo_helpers.h; after cairo drew into a frame, clear_unused_byte zeroes its
// X byte. Everything runs on the host's thread and nothing is locked; the
// process-wide state is the tool mode and the window texts.
#pragma once

#include "display/image_client.h"
#include "display/viewpane.h"
