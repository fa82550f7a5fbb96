// The desktop program without its windows (vistaro_core): what gui/ builds
// on and what the tests drive without a display. It includes nothing of
// gui/.
//
// Rooms, by feature:
//   program         exceptions.h (the program's exceptions and their origin
//                   suffix), error_policy.h (which box an escaping
//                   exception gets, whether the program goes on),
//                   protocol.h (the running log),
//                   xml_configuration.h + configuration.cpp (vistaro.xml),
//                   stored_values.h (its typed values; a text that does
//                   not convert is refused for the reader's default),
//                   resources.h (the compiled-in files); files are
//                   replaced whole with platform/replacement_file.h
//   library         qxapi_binding.h: libqxapi.so.0 bound at run time
//   menus           menu_model.h: menu texts as data, menu ids, the command
//                   dispatch of a frame
//   dialogs         number_entry.h: what a number field takes, how its text
//                   reads and shows
//   background work work.h: a job on a worker thread behind a wait UI; the
//                   image load and save
//   views           view_manager.h (the registry of image windows),
//                   image_window.h, display_images.h (RGB images of L*a*b*
//                   and spectral images), display_bridge.h (the values
//                   under the mouse for the colorimetry tool), colour_names.h
//   colorimetry     colorimetry.h (the tool as the others call it),
//                   colorimetry_values.h (what its window shows)
//   plots           plot_profile.h (the means of a selection's columns or
//                   rows), plot_drawing.h (the drawers), plot_rendering.h
//                   (PLplot streams into memory or a file)
//   scanner         scanner_plugin.h (the plug-in contract), scanner_manager.h
//                   + scanner_raw_transformation.cpp (plug-ins, the scan, the
//                   raw scan into result images),
//                   scanner_transformation_settings.h (the operator's options)
//   geometric calibration
//                   geometry_calibration.h: a new transformation from a
//                   chart scan
//   colour calibration
//                   colour_calibration.h (the run's steps), chart_id.h (the
//                   chart's barcode), chart_reference_data.h (a chart's CGATS
//                   reference data, its download, the delta E summary)
//   camera references
//                   camera_reference_black.h (the black reference's depth and
//                   file), camera_reference_white.h (white-reference profiles
//                   and their file)
//   patch grid      patch_grid.h: the grid measurement, its marks and file
//   region measurement
//                   region_measurement.h (checks and result table),
//                   cgats_file.h (CGATS text as a table)
//
// Ports: gui/ implements ImageWindow (image_window.h), IColorimetry
// (colorimetry.h, installed by SetColorimetry), ProtocolView (protocol.h),
// the refusal of a stored value (stored_values.h, SetSettingRefusal),
// WaitUi (work.h, SetWaitUiFactory), ScannerUi and ScanProgress
// (scanner_manager.h), the ViewWindowFactory (view_manager.h, which also
// makes plot windows), WindowClass frames (menu_model.h) and
// CalibrationRunControl (colour_calibration.h). The display reaches the
// colorimetry tool through display_bridge.h. ScannerImaging and
// CalibrationServices stand for the imaging library, so tests give their
// own; plug-ins see only scanner_plugin.h.
//
// Rules: no toolkit header and nothing of gui/ here (vistaro_core builds
// without the toolkit's include folders, and the test vistaro.core_includes
// fails on such an include); toolkit types appear only as forward
// declarations that the plug-in contract and the colorimetry tool pass on.
// Logic that shows something asks through a port. Exception origin suffixes
// are fixed texts, not file names: they stay when a room is renamed. Texts
// are UTF-8.
#pragma once

#include "core/exceptions.h"
#include "core/protocol.h"
