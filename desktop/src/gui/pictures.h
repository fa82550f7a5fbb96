// The compiled-in pictures, decoded on first use and kept until
// ReleasePictures (OnExit, before the toolkit goes).
#pragma once

class wxBitmap;
class wxIcon;

namespace vistaro {

const wxIcon& GetApplicationIcon();
const wxBitmap& GetOpenImageBitmap();
const wxBitmap& GetSaveImageBitmap();
const wxBitmap& GetScannerSettingsBitmap();
const wxBitmap& GetScanBitmap();
const wxBitmap& GetProcessingBitmap();
const wxBitmap& GetSplashBitmap();
// The CIE 1931 xy diagram, 200 x 225: x 0..0.8 across, y 0..0.9 up.
const wxBitmap& GetChromaticityDiagramBitmap();

void ReleasePictures();

} // namespace vistaro
