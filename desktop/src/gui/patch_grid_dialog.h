// The patch-grid dialog: a plain layout that the command creates on the
// stack, shows modally and reads afterwards.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace vistaro {

// The patch-grid settings, each member bound to its control by a validator.
// OK refuses, with a message naming the field, columns and rows that are
// not whole numbers from 1 to MaxPatchCount, a limit that is not a whole
// number and an empty output file; then, naming MaxPatchCount, more
// patches than that. Then an output file that cannot be opened for writing
// (a folder, a missing or read-only folder) is refused naming it and the
// system's reason. Last, an output file that exists and is not empty is
// replaced (append unticked) only when the operator says Yes to the
// question naming it; No keeps the dialog open.
class PatchGridMeasurement : public wxDialog {
public:
    PatchGridMeasurement(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                         const wxSize& size = wxSize(538, 420));
    ~PatchGridMeasurement() override = default;

    // A radio button cannot be cleared alone: "column major" is selected
    // when m_rowmajor is false.
    bool TransferDataToWindow() override;
    // The fields' validators, the number of patches they give, whether the
    // output file opens, then the question before a file is replaced.
    bool Validate() override;

    int m_columns = 10;
    int m_rows = 10;
    bool m_override = false;
    int m_patchlimit = -1;
    bool m_rowmajor = true;
    wxString m_outputfile;
    bool m_append = false;
    bool m_hull = false;

    wxRadioButton* m_columnMajorButton = nullptr;

private:
    // The output file opens for writing; else refused with the reason.
    bool OutputFileOpens();
    // Yes to replacing an output file that is not empty, unless appending.
    bool MayWriteOutputFile();

    wxTextCtrl* m_columnsField = nullptr;
    wxTextCtrl* m_rowsField = nullptr;
    wxTextCtrl* m_limitField = nullptr;
    wxTextCtrl* m_outputField = nullptr;
    wxCheckBox* m_appendBox = nullptr;
};

} // namespace vistaro
