// The desktop program's windows (vistaro_gui): the toolkit's side of the
// ports that core/ declares. Builds on core/ (core/core.h), the display
// (lattix) and the toolkit; core/ includes nothing of it.
//
// Rooms, by feature (one stem per feature, shared with its core/ rooms):
//   program         application.h (start-up, the error policy, shut-down;
//                   GetApplication, GetMainFrame), main_frame.h (menus, tool
//                   bar, protocol panel, the end of the run; the application
//                   sees it as application.h's MainFrame), command_frame.h +
//                   menu_bar.h (frames built and dispatched from a menu
//                   model), child_frame.h
//                   (child frames, the table window), protocol_window.h,
//                   error_policy_box.h (the policy's box; long words wrap
//                   in every message box), wait_dialog.h (the wait UI of
//                   background work), about_box.h, pictures.h, user_guide.h
//   dialogs         dialog_layout.h: the one layout vocabulary of the
//                   dialogs (border, labelled field, radio group, boxed
//                   two-column grid)
//   images          image_window.h (an image of the store in the display),
//                   display_host.h (the display's toolkit window),
//                   image_commands.h (the image menu's command table),
//                   image_command_handlers.h (the handlers and what they
//                   share) with selection_commands.cpp
//   conversions     conversion_commands.cpp, conversion_dialogs.h (sample
//                   type and multichannel transformation dialogs)
//   downmix         downmix_command.cpp, downmix_dialog.h
//   patch grid      patch_grid_command.cpp, patch_grid_dialog.h
//   camera references
//                   camera_reference_commands.h: the black- and
//                   white-reference commands and their dialogs
//   colorimetry     colorimetry_object.h (the process's tool, IColorimetry),
//                   colorimetry_dialog.h (its window), colorimetry_panels.h
//                   (spectrum strip, chromaticity diagram); the window
//                   reaches the tool through colorimetry_owner.h
//   colour calibration
//                   colour_calibration_dialog.h: the dialog and its worker
//   region measurement
//                   region_measurement_dialog.h: the tool, its dialog and
//                   the result tables
//   plots           plot_window.h (plot windows and their drawers),
//                   plot_settings_dialog.h
//   scanner         scanner_ui.h (the program's scanner manager, ScannerUi,
//                   geometric calibration and raw transformation of an
//                   image), scanner_dialogs.h (module list, transformation
//                   settings)
//
// Ports: implements core's ImageWindow (CImageWindow), IColorimetry
// (CColorimetry), ProtocolView (CProtocolWindow), WaitUi (wait_dialog.h),
// ScannerUi (WxScannerUi), the ViewWindowFactory (InstallImageWindows) and
// WindowClass (CommandFrame); implements the display's window_host_t
// (CDisplayHost). Handlers reach the program through application.h
// (GetApplication, GetMainFrame) and the library through
// core/qxapi_binding.h.
//
// Rules: GUI thread only, unless a room says otherwise (workers report
// through core's protocol and wait UI). Logic that needs no window lives in
// core/, under the feature's stem. Dialogs are laid out with
// dialog_layout.h. Exceptions of handlers leave to the application's
// top-level handler (the error policy).
#pragma once

#include "core/core.h"
