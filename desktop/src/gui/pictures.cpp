#include "gui/pictures.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <memory>

namespace vistaro {

// Plain pictures of the right sizes until the artwork is compiled in.
namespace {

struct Pictures {
    wxIcon icon;
    wxBitmap openImage{26, 23};
    wxBitmap saveImage{25, 25};
    wxBitmap scannerSettings{25, 24};
    wxBitmap scan{25, 25};
    wxBitmap processing{25, 25};
    wxBitmap splash{500, 283};
    wxBitmap diagram{200, 225};
};

std::unique_ptr<Pictures>& Store()
{
    static std::unique_ptr<Pictures> pictures;
    if (!pictures)
        pictures = std::make_unique<Pictures>();
    return pictures;
}

} // namespace

const wxIcon& GetApplicationIcon() { return Store()->icon; }
const wxBitmap& GetOpenImageBitmap() { return Store()->openImage; }
const wxBitmap& GetSaveImageBitmap() { return Store()->saveImage; }
const wxBitmap& GetScannerSettingsBitmap() { return Store()->scannerSettings; }
const wxBitmap& GetScanBitmap() { return Store()->scan; }
const wxBitmap& GetProcessingBitmap() { return Store()->processing; }
const wxBitmap& GetSplashBitmap() { return Store()->splash; }
const wxBitmap& GetChromaticityDiagramBitmap() { return Store()->diagram; }

void ReleasePictures()
{
    Store().reset();
}

} // namespace vistaro
