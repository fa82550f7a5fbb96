#include "gui/plot_settings_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace vistaro {

ProfilePlotSettingsDialog::ProfilePlotSettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                                     const wxPoint& position, const wxSize& size)
    : wxDialog(parent, id, title, position, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    auto row = [&](const char* label, wxTextCtrl*& field) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        field = new wxTextCtrl(this, wxID_ANY);
        grid->Add(field, 0, wxALL | wxEXPAND, 5);
    };
    row("title", m_title);
    m_title->SetMinSize(wxSize(500, -1));
    row("x axis label", m_xLabel);
    row("y axis label", m_yLabel);
    grid->AddSpacer(0);
    grid->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    SetSizer(grid);
    Layout();
    Centre(wxBOTH);
}

} // namespace vistaro
