// The About box: the splash picture with the release text.
#pragma once

#include <wx/dialog.h>

class wxDC;
class wxGenericStaticBitmap;

namespace vistaro {

// The layout: no style at all (no caption, border or system menu), the
// splash picture in a one-column grid sizer, fitted and centred. The
// picture is a generic control: a native GTK image gets neither paint nor
// mouse events.
class CSplashDialog : public wxDialog {
public:
    CSplashDialog(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size);

    wxGenericStaticBitmap* Picture() const { return m_picture; }

protected:
    wxGenericStaticBitmap* m_picture = nullptr;
};

// The About box: paints the release text in white at (20, 90) over the
// picture; a left click on the picture or any key ends the modal dialog
// with 0.
class CSplashSub final : public CSplashDialog {
public:
    explicit CSplashSub(wxWindow* parent);

private:
    void Close();
};

// The About box's painter: the splash at (0, 0), GetReleaseText in white at
// (20, 90), its line ends starting new lines.
void PaintAboutBox(wxDC& dc);

// The command showsplash: the About box, modal over the main window.
void ShowAboutBox();

} // namespace vistaro
