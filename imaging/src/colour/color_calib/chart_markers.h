// The colour chart's preview and its four corner markers.
//
// A chart carries a marker at each corner of its patch field. The ids tell
// the layout: top-left rows = id mod 37, columns = id div 37; bottom-right
// column offset = id div 100 and row offset = r / 10 with r = id mod 100,
// less 100 when above 50; bottom-left is always 1000. Messages go to the
// standard streams, never to the log.
#pragma once

#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "colour/color_calib/color_calibrator.h"

namespace qxapi {

// The 8-bit BGR preview of a float image of N interleaved channels:
// channels 3, 4, 5 mod N as red, green, blue, each 0 when not above 0 and
// otherwise v + 0.5 truncated, saturating at 255. A failing image query
// prints its code's name to standard output and gives an empty matrix.
cv::Mat ImageToMatrix(unsigned image);

// One tiling of the marker search: nx columns by ny rows of tiles.
struct ChartTiling {
    int nx = 0;
    int ny = 0;
};

// The tilings the search runs through on a W x H preview while fewer than
// four markers are known, coarse to fine; it stops once both counts exceed
// 10 or a tile would have no width or height.
std::vector<ChartTiling> ChartTilings(int width, int height);

// The tiles of a grey (CV_8UC1) preview in which the ArUco detector with
// `parameters` can find a candidate at all. Its adaptive thresholds mark a
// pixel only where it lies at least floor(adaptiveThreshConstant) below the
// mean of a window of tile pixels around it, so below the brightest image
// pixel of the largest window; every candidate corner is a marked pixel at
// least minDistanceToBorder inside its tile. A tile without such a pixel
// gives no marker, so skipping it leaves the search's result as it is.
// Parameters this does not cover (other candidate searches, bad values)
// and other image types (or no parameters) keep every tile.
class ChartCandidateTiles {
public:
    ChartCandidateTiles(const cv::Mat& grey, const cv::Ptr<cv::aruco::DetectorParameters>& parameters);

    bool MayHoldCandidate(const cv::Rect& tile) const;

private:
    cv::Mat marked_; // integral (CV_32S) of the pixels a threshold may mark
    int border_ = 0;
    bool every_tile_ = true;
};

// Searches the preview tile by tile with the calibrator's ArUco detector
// and appends every marker whose id is new, in image coordinates moved by
// (+1, -1). Returns the number of markers known, -1 for an empty preview.
int DetectChartMarkers(ColorCalibrator& calibrator, const cv::Mat& preview);

// Orders the first four markers by their corner 3 around the mean of those
// corners into top-left, top-right, bottom-right, bottom-left and replaces
// the list by them: 0. Fewer than four markers -1, no id 1000 -2, 1000 not
// at the bottom left or a position left empty -3; the list then stays.
int ValidateChartMarkers(std::vector<DetectedMarker>& markers);

// Fills the calibrator's layout from the ordered markers.
void DecodeChartLayout(ColorCalibrator& calibrator, const std::vector<DetectedMarker>& markers);

} // namespace qxapi
