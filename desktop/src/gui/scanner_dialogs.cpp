#include "gui/scanner_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valnum.h>

#include <initializer_list>
#include <utility>

namespace vistaro {

namespace {

constexpr int Border = 5;

// Limits what can be typed, not what is shown: a longer stored text stays
// whole (the toolkit's own limit would cut it).
void LimitTyping(wxTextCtrl* text, long limit)
{
    text->Bind(wxEVT_CHAR, [text, limit](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool printable = key >= WXK_SPACE && key != WXK_DELETE && key < WXK_START && !event.HasAnyModifiers();
        long from = 0, to = 0;
        text->GetSelection(&from, &to);
        if (printable && text->GetLastPosition() - (to - from) >= limit)
            return;
        event.Skip();
    });
}

// A group box holding a two-column grid of labels and controls.
class Group {
public:
    Group(wxWindow* parent, wxSizer* into, const wxString& caption)
        : m_box(new wxStaticBoxSizer(wxVERTICAL, parent, caption)), m_grid(new wxFlexGridSizer(2, Border, Border))
    {
        m_grid->AddGrowableCol(1);
        m_box->Add(m_grid, 1, wxEXPAND | wxALL, Border);
        into->Add(m_box, 1, wxEXPAND | wxALL, Border);
    }
    wxWindow* Parent() const { return m_box->GetStaticBox(); }

    // The label, then the control made with `arguments` after the parent.
    template <typename Control, typename... Arguments>
    Control* Add(const wxString& label, Arguments&&... arguments)
    {
        m_grid->Add(new wxStaticText(Parent(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* control = new Control(Parent(), std::forward<Arguments>(arguments)...);
        m_grid->Add(control, 0, wxEXPAND);
        return control;
    }
    wxChoice* Choice(const wxString& label, std::initializer_list<const char*> texts, int* field)
    {
        wxArrayString items;
        for (const char* text : texts)
            items.Add(text);
        auto* choice = Add<wxChoice>(label, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
        choice->SetValidator(wxGenericValidator(field));
        return choice;
    }
    wxCheckBox* Check(const wxString& label, bool* field)
    {
        auto* check = Add<wxCheckBox>("", wxID_ANY, label);
        check->SetValidator(wxGenericValidator(field));
        return check;
    }
    wxTextCtrl* Text(const wxString& label, wxString* field)
    {
        auto* text = Add<wxTextCtrl>(label, wxID_ANY);
        text->SetValidator(wxGenericValidator(field));
        return text;
    }
    wxTextCtrl* Integer(const wxString& label, int* field)
    {
        auto* text = Add<wxTextCtrl>(label, wxID_ANY);
        text->SetValidator(wxIntegerValidator<int>(field));
        LimitTyping(text, 5);
        return text;
    }

private:
    wxStaticBoxSizer* m_box;
    wxFlexGridSizer* m_grid;
};

} // namespace

ManageScannersDialog::ManageScannersDialog(wxWindow* parent, const wxString& title, const wxPoint& position,
                                           const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, position, size)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "available modules");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListBox(box->GetStaticBox(), wxID_ANY);
    row->Add(m_list, 1, wxEXPAND | wxALL, Border);
    row->Add(new wxButton(box->GetStaticBox(), wxID_ANY, "activate"), 0, wxALL, Border);
    box->Add(row, 1, wxEXPAND);
    top->Add(box, 1, wxEXPAND | wxALL, Border);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_SAVE));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, Border);
    SetSizer(top);
    Layout();
    Centre(wxBOTH);
}

CMyManageScannersDialog::CMyManageScannersDialog(wxWindow* parent, const wxString& title, const wxPoint& position,
                                                 const wxSize& size)
    : ManageScannersDialog(parent, title, position, size)
{
    Bind(wxEVT_BUTTON, &CMyManageScannersDialog::OnActivate, this);
}

void CMyManageScannersDialog::OnActivate(wxCommandEvent&)
{
    const int selected = m_list->GetSelection();
    if (selected == wxNOT_FOUND || !m_activate)
        return;
    m_activate(m_list->GetString(static_cast<unsigned>(selected)).utf8_string());
}

TransformationSettingsDialog::TransformationSettingsDialog(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxFlexGridSizer(2, 0, 0);
    TransformationSettings& s = m_scratch;

    Group parameters(this, groups, "parameters");
    parameters.Choice("camera dynamic range",
                      {"8bit/ch", "16bit/ch (avg)", "16bit/ch (even)", "16bit/ch (odd)", "auto (from scanner or image)"},
                      &s.m_dynamicrange);
    parameters.Choice("vertical reduction", {"subsample", "average"}, &s.m_verticalreduction);
    parameters.Choice("dynamic WR", {"off", "before geo. transform", "after geo. transform"}, &s.m_dynamicwr);
    parameters.Choice("dynamic WR mode", {"cache", "image"}, &s.m_wrmode);
    parameters.Text("WR cache image", &m_wrcacheimage);
    parameters.Check("dark offset correction", &s.m_darkcorr);
    parameters.Check("crosstalk filter", &s.m_crosstalk);
    parameters.Text("measurement condition", &m_meascond);

    Group post(this, groups, "post processing");
    post.Integer("crop - left", &s.m_crop_left);
    post.Integer("crop - top", &s.m_crop_top);
    post.Integer("crop - right", &s.m_crop_right);
    post.Integer("crop - bottom", &s.m_crop_bottom);
    post.Check("horizonal flip", &s.m_hflip);
    post.Check("vertical flip", &s.m_vflip);
    post.Check("auto crop", &s.m_autocrop);
    auto* gamma = post.Add<wxTextCtrl>("output gamma", wxID_ANY);
    wxFloatingPointValidator<double> gammaValidator(3, &s.m_gammavalue, wxNUM_VAL_NO_TRAILING_ZEROES);
    gammaValidator.SetRange(-10.0, 10.0);
    gamma->SetValidator(gammaValidator);
    post.Check("inverse gamma correction", &s.m_invGammaCorr);

    Group output(this, groups, "output");
    output.Choice("multichannel", {"no", "floating point"}, &s.m_output_mc);
    output.Choice("spectral", {"no", "floating point"}, &s.m_output_spectral);
    output.Choice("sRGB", {"no", "8bit/ch", "floating point"}, &s.m_output_sRGB);
    output.Choice("L*a*b*", {"no", "8bit/ch", "floating point"}, &s.m_output_lab);
    output.Choice("monitor RGB", {"no", "8bit/ch", "16bit/ch", "floating point"}, &s.m_output_mrgb);
    output.Check("override transformation, show scanner raw", &s.m_override);

    Group other(this, groups, "other");
    LimitTyping(other.Text("setup ID", &m_setupid), 3);
    other.Check("auto save to path:", &s.m_autosave);
    other.Text("", &m_autosavepath);
    other.Text("file name format", &m_autosaveformat);
    other.Add<wxStaticText>("", wxID_ANY,
                            "do not specify an extension\n%C scan count (4 digits)\n%H hour %M minute %S "
                                   "second\n%D day %O month %Y year\n%T image type\n(will be appended automatically if "
                            "not present)");
    other.Add<wxStaticText>("scan count", wxID_ANY, "0");
    other.Add<wxButton>("", wxID_ANY, "reset");

    top->Add(groups, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, Border);
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

CMyTransSettingsDialog::CMyTransSettingsDialog(TransformationSettings& record, wxWindow* parent, const wxString& title)
    : TransformationSettingsDialog(parent, title), m_record(record)
{
    m_scratch = record;
    m_wrcacheimage = wxString(record.m_wrcacheimage);
    m_meascond = wxString(record.m_meascond);
    m_setupid = wxString(record.m_setupid);
    m_autosavepath = wxString(record.m_autosavepath);
    m_autosaveformat = wxString(record.m_autosaveformat);
}

bool CMyTransSettingsDialog::Validate()
{
    if (!wxDialog::Validate() || !TransferDataFromWindow()) {
        wxMessageBox("please check dialog data!", "error", wxOK | wxICON_ERROR, this);
        return false;
    }
    m_scratch.m_wrcacheimage = m_wrcacheimage.ToStdString();
    m_scratch.m_meascond = m_meascond.ToStdString();
    m_scratch.m_setupid = m_setupid.ToStdString();
    m_scratch.m_autosavepath = m_autosavepath.ToStdString();
    m_scratch.m_autosaveformat = m_autosaveformat.ToStdString();
    m_record = m_scratch;
    return true;
}

} // namespace vistaro
