// The fixtures of the image-window tests: the program started on a copy of
// the demo tree, with image windows opened, shown and pointed at as an
// operator would, and the colorimetry window they feed.
#pragma once

#include "started_program.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>
#include <qxapi/qxapi_colorimetry.h>

#include <test_support/image_file_fixture.h>
#include <test_support/patchwork.h>
#include <test_support/raster_fixture.h>
#include <vistaro_test/await.h>
#include <vistaro_test/colorimetry_fields.h>
#include <vistaro_test/modal_expectations.h>

#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/view_manager.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/display_host.h"
#include "gui/image_window.h"

namespace app_test {

inline IImageManager& Store()
{
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

// The program's file dialog: over the main window, with its message, both
// letter cases of each extension and the style; answered as an operator
// who picks the filter and types `path` into the location bar while the
// dialog shows another folder (the path's grandparent).
class ExpectImageFileDialog : public wxExpectModalBase<wxFileDialog, ExpectImageFileDialog> {
public:
    ExpectImageFileDialog(std::string path, bool save, int filter = 0)
        : m_path(std::move(path)), m_save(save), m_filter(filter)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), m_save ? "Choose TIFF File to save" : "Choose TIFF File to open");
        EXPECT_EQ(dialog->GetWildcard(),
                  "TIFF files (*.TIF)|*.TIF;*.tif|Flexible Image Transport System (*.FITS)|*.FITS;*.fits");
        EXPECT_EQ(dialog->GetWindowStyle() & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_OPEN),
                  m_save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
        EXPECT_EQ(dialog->GetParent(), vistaro::GetMainFrame().GetWindow());
        dialog->SetFilterIndex(m_filter);
        dialog->SetPath(wxString::FromUTF8(m_path));
        // The toolkit's chooser knows its answer once it has been shown.
        // Once it has read the folder it may complete a typed name from the
        // folder's files ("existing" to "existing.TIF"): the name is typed
        // again until the chooser's answer is the typed path. The program
        // reads it as the dialog returns, before the toolkit runs again.
        dialog->Show();
        vistaro_test::AwaitWithToolkit([&] {
            const wxString path = dialog->GetPath();
            if (path.utf8_string() == m_path)
                return true;
            if (!path.empty())
                dialog->SetPath(wxString::FromUTF8(m_path));
            return false;
        });
        EXPECT_EQ(dialog->GetPath().utf8_string(), m_path);
        // The folder on show when OK is pressed, as the toolkit records it
        // then.
        dialog->wxFileDialogBase::SetDirectory(
            wxString::FromUTF8(std::filesystem::path(m_path).parent_path().parent_path().string()));
        dialog->Hide();
        return wxID_OK;
    }

private:
    std::string m_path;
    bool m_save;
    int m_filter;
};

// The program's save dialog answered with `path`, as ExpectImageFileDialog
// answers it (for a dialog shown for real, RealDialogs' script).
inline int AnswerFileDialog(wxDialog& dialog, const std::filesystem::path& path, int filter = 0)
{
    const ExpectImageFileDialog answer(path.string(), true, filter);
    return static_cast<const wxModalExpectation&>(answer).Invoke(&dialog);
}

class ImageWindows : public app_test::DemoProgram {
protected:
    // A 64 x 48 RGB TIFF in the program's folder, its pixel (x, y) at
    // (y * 64 + x) * 3.
    std::filesystem::path RgbTiff(const std::string& name, const std::vector<unsigned char>& pixels)
    {
        const std::filesystem::path path = program_->Folder() / name;
        test_support::tiff_spec spec;
        spec.width = 64;
        spec.height = 48;
        spec.samples = 3;
        spec.photometric = 2;
        test_support::write_tiff(path, spec, pixels);
        return path;
    }

    // The left half red, the right half blue.
    std::filesystem::path HalvesTiff(const std::string& name)
    {
        std::vector<unsigned char> pixels(64 * 48 * 3, 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels[(y * 64 + x) * 3 + (x < 32 ? 0 : 2)] = 255;
        return RgbTiff(name, pixels);
    }

    vistaro::CImageWindow* Open(const std::filesystem::path& path)
    {
        const std::size_t before = vistaro::ImageWindows().size();
        wxTEST_DIALOG(program_->Dispatch("openimage"), ExpectImageFileDialog(path.string(), false));
        const std::vector<vistaro::CImageWindow*> windows = vistaro::ImageWindows();
        return windows.size() == before + 1 ? windows.back() : nullptr;
    }

    // A pixel of the display's screen frame as the host paints it (client
    // coordinates of the host).
    static std::uint32_t Pixel(vistaro::CImageWindow& window, int x, int y)
    {
        const screen_frame_t frame = window.Host()->PaintedFrame();
        if (x >= frame.width || y >= frame.height)
            return 0xFFFFFFFF;
        return frame.pixels[y * frame.stride + x] & 0xFFFFFF;
    }

    static bool Listed(unsigned handle)
    {
        const auto& images = Store().GetImageList();
        return std::any_of(images.begin(), images.end(), [handle](const auto& entry) { return entry.first == handle; });
    }

    // A copy of the raster as a new image of the store.
    static unsigned StoreImage(const test_support::test_raster& raster)
    {
        raster_descriptor_t empty = raster.desc;
        empty.data = nullptr;
        const unsigned handle = Store().AddImage(empty);
        raster_descriptor_t stored = Store().GetDescriptor(handle);
        EXPECT_EQ(copy_pixel_data(stored, raster.desc), 0);
        return handle;
    }

    // The command from the window's image menu.
    static void Run(vistaro::CImageWindow& window, const std::string& command)
    {
        wxCommandEvent event(wxEVT_MENU, vistaro::GetCommandId(window.Items(), command));
        event.SetEventObject(&window);
        window.HandleWindowEvent(event);
    }

    // The image shown in a new view, as the image commands do it.
    static vistaro::CImageWindow* Show(unsigned image, const std::string& title)
    {
        const std::string key = vistaro::GetViewManager().NewImageWindow(title);
        vistaro::GetViewManager().ShowImage(image, key, 0);
        return vistaro::ImageWindows().back();
    }
};

// The colorimetry window that start-up made, fed through the display's
// event callback of image windows.
class ColorimetryTracking : public ImageWindows {
protected:
    static vistaro::CColorimetryDialog& Tool() { return *vistaro::g_colorimetry.Dialog(); }
    static std::string Text(const wxStaticText* field) { return field->GetLabel().utf8_string(); }
    static std::vector<std::string> Fields() { return vistaro_test::ColorimetryFields(Tool()); }
    // The value fields that need a spectrum: xyY, XYZ and RGB.
    static std::vector<wxStaticText*> SpectralFields()
    {
        const vistaro::CColorimetryDialog& w = Tool();
        return {w.m_x, w.m_y, w.m_xyY, w.m_X, w.m_Y, w.m_Z, w.m_R, w.m_G, w.m_B};
    }
    static void Mouse(vistaro::CImageWindow& window, wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = type == wxEVT_LEFT_DOWN;
        window.Host()->HandleWindowEvent(event);
    }

    // A pixel's spectrum and the library's XYZ and L*a*b* of it.
    struct PixelColour {
        std::vector<float> spectrum = std::vector<float>(36);
        double xyz[3] = {};
        float L = 0, a = 0, b = 0;
    };
    static PixelColour ColourAt(const test_support::test_raster& spectral, int x, int y)
    {
        PixelColour colour;
        for (int c = 0; c < 36; ++c)
            std::memcpy(&colour.spectrum[c], spectral.at(x, y, c), sizeof(float));
        QVEX_SpectrumToXYZ(colour.spectrum.data(), colour.xyz);
        QVEX_XYZTOLab50(colour.xyz[0], colour.xyz[1], colour.xyz[2], &colour.L, &colour.a, &colour.b);
        return colour;
    }
};

// Real key events from the X server (XTest) to the window with the X focus;
// with no window manager, raising a window gives it the focus.
class DisplayKeys : public ImageWindows {
protected:
    static double Zoom(vistaro::CImageWindow& window)
    {
        double zoom = 0;
        window.GetDisplay()->get_zoom(zoom);
        return zoom;
    }

    // Ctrl and the key, pressed and released.
    static void PressControl(int key)
    {
        wxUIActionSimulator keys;
        keys.Char(key, wxMOD_CONTROL);
    }

    static bool ZoomsTo(vistaro::CImageWindow& window, int digit)
    {
        PressControl('0' + digit);
        return vistaro_test::AwaitWithToolkit([&window, digit] { return Zoom(window) == digit; });
    }
};

} // namespace app_test
