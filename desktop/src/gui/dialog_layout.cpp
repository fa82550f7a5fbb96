#include "gui/dialog_layout.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace vistaro {

wxStaticText* AddLabel(wxSizer* row, wxWindow* parent, const wxString& text, int align)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    row->Add(label, 0, wxALL | align, Border);
    return label;
}

wxTextCtrl* NewTextField(wxWindow* parent, wxString* value, long style)
{
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                          wxTextValidator(wxFILTER_NONE, value));
}

wxRadioButton* RadioGroup::Add(const wxString& label, bool* value)
{
    const long style = m_opened ? 0 : wxRB_GROUP;
    m_opened = true;
    if (value)
        return new wxRadioButton(m_parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style,
                                 wxGenericValidator(value));
    return new wxRadioButton(m_parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
}

BoxedGrid::BoxedGrid(wxWindow* parent, wxSizer* into, const wxString& caption, int proportion, int margin,
                     Cells cells)
    : m_box(new wxStaticBoxSizer(wxVERTICAL, parent, caption)),
      m_grid(cells == Cells::Spaced ? new wxFlexGridSizer(2, Border, Border) : new wxFlexGridSizer(2, 0, 0)),
      m_cells(cells)
{
    m_box->Add(m_grid, proportion, wxEXPAND | wxALL, margin);
    into->Add(m_box, proportion, wxEXPAND | wxALL, Border);
}

wxWindow* BoxedGrid::Parent() const
{
    return m_box->GetStaticBox();
}

BoxedGrid& BoxedGrid::GrowRightColumn()
{
    m_grid->AddGrowableCol(1);
    return *this;
}

wxStaticText* BoxedGrid::Label(const wxString& text, int align)
{
    if (m_cells == Cells::Padded)
        return AddLabel(m_grid, Parent(), text, align);
    auto* label = new wxStaticText(Parent(), wxID_ANY, text);
    m_grid->Add(label, 0, align);
    return label;
}

void BoxedGrid::AddCell(wxWindow* control, int flags)
{
    if (m_cells == Cells::Padded)
        m_grid->Add(control, 0, wxALL | flags, Border);
    else
        m_grid->Add(control, 0, flags);
}

void BoxedGrid::Row(wxSizer* row)
{
    m_grid->Add(row, 1, wxEXPAND);
}

void FinishWithOkCancel(wxDialog& dialog, wxSizer* top)
{
    top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, Border);
    dialog.SetSizerAndFit(top);
    dialog.Centre(wxBOTH);
}

void FinishWithPlainOkCancel(wxDialog& dialog, wxSizer* top, bool fit)
{
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(&dialog, wxID_OK));
    buttons->AddButton(new wxButton(&dialog, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, Border);
    dialog.SetSizer(top);
    if (fit)
        top->Fit(&dialog);
    else {
        // Set as a client size: the toolkit's guess of the window manager's
        // frame may be none (after another window closed), and a window size
        // set on that guess loses a title bar's height of the controls, and
        // the position, once the frame is known.
        wxSize client = dialog.GetClientSize();
        client.IncTo(top->GetMinSize());
        dialog.SetClientSize(client);
    }
    dialog.Layout();
    dialog.Centre(wxBOTH);
}

} // namespace vistaro
