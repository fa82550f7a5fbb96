// The chart id carried by the EAN-13 barcode of a colour chart scan.
#pragma once

#include <string>

class IImageManager;
class IImageProcessing;

namespace vistaro {

// The six-digit chart id of an EAN-13 text "291736" + id + check digit;
// empty for any other text (another length or prefix, a non-digit id).
std::string ChartIdFromCode(const std::string& code);

// Scans the middle channel (channels / 2) of the multichannel image for
// barcodes of every symbology, logs each symbol found ("decoded <type>
// symbol \"<data>\"") and returns the chart id of the last EAN-13 symbol in
// the decoder's order, or an empty string. The two temporary images it
// registers (the channel's grey view and its 8-bit copy) are removed on
// every path. Exceptions of the library pass through.
std::string DetectChartId(unsigned image, IImageManager& manager, IImageProcessing& processing);

// The same through the library's own objects.
std::string DetectChartId(unsigned image);

} // namespace vistaro
