// The image-processing object behind IImageProcessing and its kernels.
// Builds on files, store, aruco and base.
//
//   image_processing.h   the object; its operations check input and
//                        allocate results, kernels do the per-pixel work
//   sample_conversion.h  one sample format into another, with saturation
//   downmix.h, edge_detection.h, fiducials.h, moment_table.h,
//   clipboard_region.h   one kernel family each
//   cv_samples.h         one channel as an OpenCV matrix and back
//   chart_kernels.h      Sobel, binarisation and the fast smoothing, in
//                        place (also the chart calibration's)
#pragma once

#include "processing/image_processing.h"
#include "processing/sample_conversion.h"
