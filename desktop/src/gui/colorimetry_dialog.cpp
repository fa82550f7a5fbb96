#include "gui/colorimetry_dialog.h"

#include <qxapi/IConfiguration.h>

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <algorithm>
#include <climits>

#include "gui/colorimetry_owner.h"
#include "gui/dialog_layout.h"
#include "gui/field_validators.h"
#include "gui/colorimetry_panels.h"

namespace vistaro {

namespace {

// 50 pixels wide, or as wide as a value like "-100.000" needs where the
// fixed-pitch font is larger.
wxStaticText* ValueField(wxWindow* parent, long border = wxBORDER_STATIC)
{
    auto* field = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | border);
    field->SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                          wxFONTWEIGHT_NORMAL));
    const wxSize size(std::max(50, field->GetTextExtent("-100.000").GetWidth() + 6), -1);
    field->SetInitialSize(size);
    field->SetMaxSize(size);
    return field;
}

wxChoice* Choice(wxWindow* parent, std::initializer_list<const char*> entries, int selection)
{
    wxArrayString texts;
    for (const char* entry : entries)
        texts.Add(entry);
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts);
    choice->SetSelection(selection);
    return choice;
}

wxCheckBox* CheckBox(wxWindow* parent, const char* label, bool checked, bool enabled)
{
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    box->SetValue(checked);
    box->Enable(enabled);
    return box;
}

wxButton* AddButton(wxSizer* sizer, wxWindow* parent, const char* label, bool enabled)
{
    auto* button = new wxButton(parent, wxID_ANY, label);
    button->Enable(enabled);
    sizer->Add(button, 0, wxALL, Border);
    return button;
}

} // namespace

wxBEGIN_EVENT_TABLE(ColorimetryDialog, wxDialog)
    EVT_CLOSE(ColorimetryDialog::OnClose)
    EVT_CHOICE(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_CHOICE(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_SPINCTRL(wxID_ANY, ColorimetryDialog::OnSizeChanged)
    EVT_CHOICE(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_CHECKBOX(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_CHECKBOX(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_CHOICE(wxID_ANY, ColorimetryDialog::OnSettingChanged)
    EVT_BUTTON(wxID_ANY, ColorimetryDialog::OnButton)
wxEND_EVENT_TABLE()

ColorimetryDialog::ColorimetryDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                                     const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style)
{
    // The groups scroll where the screen is too small for them.
    m_content = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* settings = new wxStaticBoxSizer(wxHORIZONTAL, m_content, "colorimetry settings");
    wxStaticBox* box = settings->GetStaticBox();
    AddLabel(settings, box, "delta E metric");
    m_metric = AddField(settings, Choice(box, {"dE 1976", "dE 1994", "dE 2000"}, 0));
    AddLabel(settings, box, "dE 1994 intent");
    m_intent = AddField(settings, Choice(box, {"graphic arts", "textiles"}, 0));
    top->Add(settings, 0, wxEXPAND | wxALL, Border);
    top->Add(0, 0, 0, wxEXPAND, Border);

    auto* picker = new wxStaticBoxSizer(wxHORIZONTAL, m_content, "picker");
    box = picker->GetStaticBox();
    auto* sizeGrid = new wxFlexGridSizer(0, 2, 0, 0);
    AddLabel(sizeGrid, box, "size");
    // 70 pixels wide, unless the toolkit's two buttons need more.
    m_size = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100,
                            20);
    m_size->SetInitialSize(wxSize(std::max(70, m_size->GetBestSize().GetWidth()), -1));
    m_size->SetValidator(NumberFieldValidator("size", NumberEntry::WholeNumbers(1, 100)));
    AddField(sizeGrid, m_size);
    AddLabel(sizeGrid, box, "shape");
    m_shape = Choice(box, {"square", "circle"}, 0);
    m_shape->Enable(false);
    AddField(sizeGrid, m_shape);
    picker->Add(sizeGrid, 0, wxEXPAND, Border);
    auto* checks = new wxFlexGridSizer(0, 2, 0, 0);
    m_xyTrack = CheckBox(box, "LMB: xy track", true, false);
    checks->Add(m_xyTrack, 0, wxALL, Border);
    m_xyHull = CheckBox(box, "xy hull", false, false);
    checks->Add(m_xyHull, 0, wxALL, Border);
    m_collectSpectra = CheckBox(box, "LMB: collect spectra", true, false);
    checks->Add(m_collectSpectra, 0, wxALL, Border);
    m_trackSpectrum = new wxCheckBox(box, wxID_ANY, "track spectrum", wxDefaultPosition, wxDefaultSize, 0,
                                     wxGenericValidator(&m_track));
    m_trackSpectrum->SetValue(m_track);
    checks->Add(m_trackSpectrum, 0, wxALL, Border);
    picker->Add(checks, 0, wxEXPAND, Border);
    const wxString modes[] = {"follow mouse", "LMB", "selection"};
    m_mode = new wxRadioBox(box, wxID_ANY, "mode", wxDefaultPosition, wxDefaultSize, 3, modes, 1, wxRA_SPECIFY_COLS);
    m_mode->SetSelection(1);
    m_mode->Enable(false);
    picker->Add(m_mode, 0, wxALL, Border);
    top->Add(picker, 0, wxEXPAND | wxALL, Border);

    auto* results = new wxStaticBoxSizer(wxVERTICAL, m_content, "results");
    box = results->GetStaticBox();
    auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
    const auto row = [&](wxWindow* head, wxStaticText*& first, wxStaticText*& second, wxStaticText*& third) {
        grid->Add(head, 0, wxALIGN_CENTER_VERTICAL | wxALL, Border);
        for (wxStaticText** field : {&first, &second, &third}) {
            *field = ValueField(box);
            grid->Add(*field, 0, wxALIGN_CENTER_VERTICAL | wxALL, Border);
        }
    };
    row(new wxStaticText(box, wxID_ANY, "xyY"), m_x, m_y, m_xyY);
    row(new wxStaticText(box, wxID_ANY, "XYZ"), m_X, m_Y, m_Z);
    m_workingSpace = Choice(box,
                            {"Adobe RGB", "Apple RGB", "Beta RGB", "CIE RGB", "ColorMatch RGB", "ECI RGB v2",
                             "NTSC RGB", "PAL/SECAM RGB", "sRGB", "Wide Gamut RGB"},
                            0);
    // At most 50 pixels where that shows the name; the toolkit's arrow alone
    // takes more here, so the choice is as wide as its longest entry.
    row(m_workingSpace, m_R, m_G, m_B);
    row(new wxStaticText(box, wxID_ANY, "L*a*b*"), m_L, m_a, m_b);
    row(new wxStaticText(box, wxID_ANY, "reference L*a*b*"), m_referenceL, m_referenceA, m_referenceB);
    auto* deltaLabel = new wxStaticText(box, wxID_ANY, "delta E");
    deltaLabel->SetFont(deltaLabel->GetFont().Bold());
    grid->Add(deltaLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, Border);
    m_deltaE = ValueField(box, wxBORDER_SIMPLE);
    grid->Add(m_deltaE, 0, wxALIGN_CENTER_VERTICAL | wxALL, Border);
    m_clearReference = AddButton(grid, box, "clear ref.", true);
    m_setReference = AddButton(grid, box, "set ref.", false);
    results->Add(grid, 0, wxEXPAND, Border);

    auto* protocol = new wxBoxSizer(wxHORIZONTAL);
    AddLabel(protocol, box, "protocol file");
    m_protocolFile = AddField(protocol, new wxTextCtrl(box, wxID_ANY), 1);
    AddLabel(protocol, box, "row ID");
    m_rowId = new wxTextCtrl(box, wxID_ANY);
    m_rowId->SetMaxLength(4);
    m_rowId->SetValidator(NumberFieldValidator("row ID", NumberEntry::WholeNumbers(INT_MIN, INT_MAX)));
    m_rowId->SetMaxSize(wxSize(25, -1));
    AddField(protocol, m_rowId);
    results->Add(protocol, 0, wxEXPAND, Border);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    // A column: its label, its panel, then its buttons.
    const auto column = [&](const char* label, wxWindow* panel, int proportion) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALL, Border);
        sizer->Add(panel, proportion, (proportion ? wxEXPAND : 0) | wxALL, Border);
        bottom->Add(sizer, proportion, wxEXPAND, Border);
        return sizer;
    };
    m_spectrum = new CSpectrumPanel(box);
    wxSizer* left = column("spectral", m_spectrum, 1);
    m_clearCollection = AddButton(left, box, "clear collection", false);
    m_exportCollection = AddButton(left, box, "export collection...", false);
    m_chromaticity = new CXYPanel(box);
    wxSizer* right = column("chromaticity", m_chromaticity, 0);
    m_clearTrack = AddButton(right, box, "clear track", false);
    m_clearHull = AddButton(right, box, "clear hull", true);
    results->Add(bottom, 1, wxEXPAND, Border);
    top->Add(results, 1, wxEXPAND | wxALL, Border);

    m_content->SetSizer(top);
    m_content->SetScrollRate(2 * Border, 2 * Border);
    // Scroll bars beside the groups, shown whenever they scroll (the
    // toolkit's own show only while the pointer moves over them).
    if (GtkWidget* scrolled = m_content->GetHandle(); GTK_IS_SCROLLED_WINDOW(scrolled))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    // The window decides how much of the groups shows (FitBelowMenus).
    m_content->SetMinSize(wxSize(0, 0));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(m_content, 1, wxEXPAND);
    SetSizer(outer);
    SetClientSize(top->GetMinSize());
    Layout();
    Centre(wxBOTH);
}

CColorimetryDialog::CColorimetryDialog(wxWindow* parent, ColorimetryOwner& owner, IConfiguration* configuration)
    : ColorimetryDialog(parent, wxID_ANY, "Colorimetry"), m_owner(owner), m_configuration(configuration)
{
}

CColorimetryDialog::~CColorimetryDialog()
{
    m_owner.DialogDestroyed(this);
}

wxRect CColorimetryDialog::AreaBelowMenus() const
{
    const wxWindow* parent = GetParent();
    const int screen = wxDisplay::GetFromWindow(parent ? parent : this);
    wxRect area = wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea();
    // Below the main window's menu and tool bars; the image windows open at
    // the top of the screen with their menus at about the menu bar's height.
    const auto* frame = wxDynamicCast(parent, wxFrame);
    if (frame && frame->IsShown()) {
        const int below = frame->ClientToScreen(wxPoint(0, 0)).y;
        if (below > area.y && below < area.GetBottom()) {
            area.height -= below - area.y;
            area.y = below;
        }
    }
    return area;
}

void CColorimetryDialog::FitBelowMenus()
{
    const wxRect area = AreaBelowMenus();
    // The window manager's frame, once the toolkit knows it.
    const wxSize frame = GetSize() - GetClientSize();
    const wxSize most = area.GetSize() - frame;
    const wxSize content = m_content->GetSizer()->GetMinSize();
    wxSize client = content;
    // A scroll bar for what does not fit takes room from the other way.
    if (client.y > most.y)
        client.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    if (client.x > most.x)
        client.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    client.DecTo(most);
    SetClientSize(client);
    Move(area.GetRight() + 1 - (client.x + frame.x), area.y);
    Layout();
    m_content->FitInside();
}

void CColorimetryDialog::ShowBelowMenus(bool activate)
{
    if (!m_placed) {
        m_placed = true;
        FitBelowMenus();
        // Shown at the program's start, the main window and this one get
        // their frames from the window manager only now: fitted again once
        // this one has its frame (the main window had its own earlier).
        Bind(wxEVT_SIZE, &CColorimetryDialog::OnSizeUntilFramed, this);
    }
    if (activate)
        wxDialog::Show(true);
    else
        ShowWithoutActivating();
}

void CColorimetryDialog::OnSizeUntilFramed(wxSizeEvent& event)
{
    event.Skip();
    if (event.GetSize().y == GetClientSize().y)
        return;
    // Once the toolkit has sized the window to its frame: sized again while
    // the toolkit still owes the frame's size, the window got a client 1
    // pixel wide.
    Unbind(wxEVT_SIZE, &CColorimetryDialog::OnSizeUntilFramed, this);
    CallAfter([this] {
        FitBelowMenus();
        m_fittedToFrame = true;
    });
}

// The window is disabled as a whole only by the boxes that keep the
// program's windows from input (the wait box, the scan's progress box),
// which take the toolkit's input while they show (InFront).
// The toolkit would draw every control of a disabled window greyed, so that
// the controls that are always greyed could no longer be told from the
// others: the window keeps its look instead.
void CColorimetryDialog::DoEnable(bool)
{
}

void CColorimetryDialog::OnClose(wxCloseEvent&)
{
    if (m_configuration)
        m_configuration->SetValue("colorimetry:visible", false);
    Hide();
}

void CColorimetryDialog::OnSettingChanged(wxCommandEvent&)
{
    m_owner.Redo();
}

void CColorimetryDialog::OnButton(wxCommandEvent&)
{
    m_owner.ClearHistory();
}

} // namespace vistaro
