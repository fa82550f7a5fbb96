// Geometric calibration: from the markers and dots of a chart scan to a rig.
// Builds on rectify (the rig and its registry), aruco (the markers),
// processing (the in-place kernels), files (the developer's debug images)
// and base; the fit itself is the polyfit library's.
//
//   marker_fits.h     chart recognition, marker correspondences, their fits
//   rig3.h            the chart-3 model (markers only)
//   grid_blobs.h      zero regions as blobs, the dots among them
//   grid_match.h      each dot's first reference dot within the window
//   rig5.h            the chart-5 model (markers, then a dot grid)
//   rig_xml.h         the pieces the models' rig XML writers and readers share
//   geo_calibrator.h  marker search on threads, chart choice, calibration
//   grid_export.h     development: the ring-grid points of every channel
//                     (and the image-processing object's ExportGridPoints)
//
// The models' messages are qxapi::Exceptions with code -1 whose origin is a
// fixed text ("src\rig3", "src\rig5") and line (OriginMessage).
#pragma once

#include "calibration/geo_calibrator.h"
#include "calibration/grid_blobs.h"
#include "calibration/grid_match.h"
#include "calibration/grid_export.h"
#include "calibration/marker_fits.h"
#include "calibration/rig3.h"
#include "calibration/rig5.h"
#include "calibration/rig_xml.h"
