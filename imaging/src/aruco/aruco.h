// Square markers: the 1024-marker family, the detector and the marker sets
// the geometric calibration keeps. Builds on base and OpenCV.
//
//   ocura_marker.h          the marker record and the reading of its id
//   ocura_markerdetector.h  the detector (one per search)
//   marker_set.h            the markers of one channel
//
// OpenCV errors pass through; the detector's own checks throw cv::Exception
// with code 9001.
#pragma once

#include "aruco/marker_set.h"
#include "aruco/ocura_markerdetector.h"
