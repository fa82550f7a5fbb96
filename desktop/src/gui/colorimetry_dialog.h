// The colorimetry window: the layout (ColorimetryDialog) and the program's
// handlers (CColorimetryDialog). The window computes nothing; its owner
// writes its fields and reads its settings.
#pragma once

#include <wx/dialog.h>
#include <wx/spinctrl.h>

class IConfiguration;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxIdleEvent;
class wxRadioBox;
class wxScrolledWindow;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace vistaro {

class ColorimetryOwner;
class CSpectrumPanel;
class CXYPanel;

class ColorimetryDialog : public wxDialog {
public:
    ColorimetryDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Colorimetry",
                      const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxCLOSE_BOX);

    wxChoice* m_metric;
    wxChoice* m_intent;
    wxSpinCtrl* m_size;
    wxChoice* m_shape;
    wxCheckBox* m_xyTrack;
    wxCheckBox* m_xyHull;
    wxCheckBox* m_collectSpectra;
    wxCheckBox* m_trackSpectrum;
    wxRadioBox* m_mode;
    wxStaticText* m_x;
    wxStaticText* m_y;
    wxStaticText* m_xyY;
    wxStaticText* m_X;
    wxStaticText* m_Y;
    wxStaticText* m_Z;
    wxChoice* m_workingSpace;
    wxStaticText* m_R;
    wxStaticText* m_G;
    wxStaticText* m_B;
    wxStaticText* m_L;
    wxStaticText* m_a;
    wxStaticText* m_b;
    wxStaticText* m_referenceL;
    wxStaticText* m_referenceA;
    wxStaticText* m_referenceB;
    wxStaticText* m_deltaE;
    wxButton* m_clearReference;
    wxButton* m_setReference;
    wxTextCtrl* m_protocolFile;
    wxTextCtrl* m_rowId;
    CSpectrumPanel* m_spectrum;
    wxButton* m_clearCollection;
    wxButton* m_exportCollection;
    CXYPanel* m_chromaticity;
    wxButton* m_clearTrack;
    wxButton* m_clearHull;
    // Holds the groups; scrolls them where the window is smaller.
    wxScrolledWindow* m_content;

protected:
    bool m_track = true;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSettingChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSizeChanged(wxSpinEvent& event) { event.Skip(); }
    virtual void OnButton(wxCommandEvent& event) { event.Skip(); }

private:
    wxDECLARE_EVENT_TABLE();
};

class CColorimetryDialog final : public ColorimetryDialog {
public:
    // Settings and buttons go to `owner`, which outlives the window and is
    // told of its end. Closing stores "0" under colorimetry:visible in
    // `configuration` (when given).
    CColorimetryDialog(wxWindow* parent, ColorimetryOwner& owner, IConfiguration* configuration);
    ~CColorimetryDialog() override;

    // Shows the window; the first time, sized and placed by FitBelowMenus.
    void ShowBelowMenus(bool activate);
    // Within the work area of the parent's screen, below the parent's menu
    // and tool bars (no program window's menu lies under it), at the right:
    // as large as the groups need, else as large as the area allows, the
    // groups scrolling.
    void FitBelowMenus();
    // Whether the window has had its last fit, the one to the window
    // manager's frame after it was first shown.
    bool FittedToFrame() const { return m_fittedToFrame; }

private:
    wxRect AreaBelowMenus() const;
    void OnSizeUntilFramed(wxSizeEvent& event);

    // Disabled as a whole, the controls keep their look.
    void DoEnable(bool enable) override;
    void OnClose(wxCloseEvent& event) override;
    void OnSettingChanged(wxCommandEvent& event) override;
    void OnButton(wxCommandEvent& event) override;

    ColorimetryOwner& m_owner;
    IConfiguration* m_configuration;
    bool m_placed = false;
    bool m_fittedToFrame = false;
};

} // namespace vistaro
