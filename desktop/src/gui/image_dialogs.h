// The dialogs of the image commands: plain layouts that the commands create
// on the stack, show modally and read afterwards.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxChoice;
class wxRadioBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace vistaro {

// "destination depth": the sample format (0..6) as the choice's entry
// index; the copy mode is shown and not read.
class ConvertDepthDialog : public wxDialog {
public:
    ConvertDepthDialog(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);
    ~ConvertDepthDialog() override = default;

    wxChoice* m_depth = nullptr;
    wxRadioBox* m_copyMode = nullptr;

protected:
    // Every choice event; the default lets it continue.
    virtual void OnDepthChoice(wxCommandEvent& event) { event.Skip(); }
};

// The options of the multichannel transformation. Output choices: "no",
// "8bit/ch", "16bit/ch", "floating point"; the monitor RGB row is hidden.
class TransformMCDialog : public wxDialog {
public:
    TransformMCDialog(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    ~TransformMCDialog() override = default;

    static constexpr int FloatingPoint = 3;

    wxTextCtrl* m_measCondition = nullptr;
    wxChoice* m_spectral = nullptr;
    wxChoice* m_sRGB = nullptr;
    wxChoice* m_Lab = nullptr;
    wxStaticText* m_monitorRGBLabel = nullptr;
    wxChoice* m_monitorRGB = nullptr;
};

// The patch-grid settings, each member bound to its control by a validator
// (numbers read like atoi: "12x" gives 12, "x" gives 0).
class PatchGridMeasurement : public wxDialog {
public:
    PatchGridMeasurement(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                         const wxSize& size = wxSize(538, 420));
    ~PatchGridMeasurement() override = default;

    // A radio button cannot be cleared alone: "column major" is selected
    // when m_rowmajor is false.
    bool TransferDataToWindow() override;

    int m_columns = 10;
    int m_rows = 10;
    bool m_override = false;
    int m_patchlimit = -1;
    bool m_rowmajor = true;
    wxString m_outputfile;
    bool m_append = false;
    bool m_hull = false;

    wxRadioButton* m_columnMajorButton = nullptr;
};

} // namespace vistaro
