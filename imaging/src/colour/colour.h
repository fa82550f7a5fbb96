// Colour science: spectra, CIE colorimetry and colour differences, and the
// colour calibration from a chart scan. Builds on store, files, aruco and
// base.
//
//   colorimetry.h             observer and illuminant tables, spectrum to
//                             XYZ, XYZ to L*a*b* and RGB, integer encodings
//   colorimetry_images.h      the same conversions over whole images
//   delta_e.h                 CIE76, CIE94, CIEDE2000 and the delta E map
//   reconstruct.h             6 or 12 channels to 36 bands
//   measurement_conditions.h  the reconstruction matrices and their archives
//   condition_table.h         the process-wide table of loaded conditions
//   scramble.h                the scrambled data container
//   filters.h                 crosstalk filter files (loaded, never applied)
//   color_calib/              the colour calibration: the chart's markers
//                             and patch grid (chart_markers.h,
//                             patch_grid.h), the reference spectra and the
//                             driver (color_cal.h), the solver
//                             (color_transform.h), the scoring
//                             (delta_e_report.h) and the result archive
//                             (calibration_archive.h)
//
// Scales: spectra 0..255 (255 = reflectance 1), XYZ with Y = 100 for the
// perfect white, L*a*b* relative to D50. Failures of the science are
// qxapi::Exception.
#pragma once

#include "colour/colorimetry.h"
#include "colour/colorimetry_images.h"
#include "colour/delta_e.h"
#include "colour/reconstruct.h"
