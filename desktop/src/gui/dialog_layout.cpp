#include "gui/dialog_layout.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <algorithm>

namespace vistaro {

namespace {

bool IsPathSeparator(wxUniChar c)
{
    return c == '/' || c == '\\';
}

int TextWidth(const wxWindow& window, const wxString& text)
{
    return window.GetTextExtent(text).x;
}

// How many characters of `word` fit behind `line` within `width`: all, or
// up to the last path separator among those that fit, or as many as fit
// (0 when none does).
std::size_t FittingPart(const wxWindow& window, const wxString& line, const wxString& word, int width)
{
    std::size_t low = 0, high = word.length();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (TextWidth(window, line + word.Left(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    if (low == word.length())
        return low;
    for (std::size_t n = low; n > 0; --n)
        if (IsPathSeparator(word[n - 1]))
            return n;
    return low;
}

// One line of text (no line breaks) wrapped into `lines`.
void WrapLine(const wxWindow& window, const wxString& text, int width, wxArrayString& lines)
{
    wxString line;
    bool first = true;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString lead = first ? wxString() : line + ' ';
        first = false;
        if (TextWidth(window, lead + word) <= width) {
            line = lead + word;
            continue;
        }
        if (!line.empty() && TextWidth(window, word) <= width) {
            lines.push_back(line);
            line = word;
            continue;
        }
        // Wider than a line: as much as fits behind the line, the rest on
        // lines of its own.
        wxString start = lead, rest = word;
        for (;;) {
            std::size_t n = FittingPart(window, start, rest, width);
            if (n == rest.length()) {
                line = start + rest;
                break;
            }
            if (n == 0 && start.empty())
                n = 1;
            lines.push_back(n == 0 ? line : start + rest.Left(n));
            rest = rest.Mid(n);
            start.clear();
        }
    }
    lines.push_back(line);
}

} // namespace

wxString WrapToWidth(const wxWindow& window, const wxString& text, int width)
{
    wxArrayString lines;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        WrapLine(window, line, width, lines);
    return wxJoin(lines, '\n', '\0');
}

bool GrowToContent(wxWindow& window, wxSize minimum)
{
    const wxRect area = wxDisplay(&window).GetClientArea();
    // Client sizes: the toolkit's guess of the window manager's frame may be
    // none until the frame is known.
    const wxSize frame = window.GetSize() - window.GetClientSize();
    const wxSize most = area.GetSize() - frame;
    const wxSize needed = window.GetSizer()->GetMinSize();
    minimum.IncTo(needed + frame);
    minimum.DecTo(area.GetSize());
    window.SetMinSize(minimum);
    wxSize client = window.GetClientSize();
    client.IncTo(minimum - frame);
    client.DecTo(most);
    if (client != window.GetClientSize())
        window.SetClientSize(client);
    // Back into the work area, the top left corner first.
    wxRect placed(window.GetPosition(), client + frame);
    placed.x = std::max(area.x, std::min(placed.x, area.GetRight() + 1 - placed.width));
    placed.y = std::max(area.y, std::min(placed.y, area.GetBottom() + 1 - placed.height));
    if (placed.GetPosition() != window.GetPosition())
        window.Move(placed.GetPosition());
    window.Layout();
    return needed.x <= most.x && needed.y <= most.y;
}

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

void GreyUnused(wxWindow& control, const wxString& why)
{
    if (auto* label = dynamic_cast<wxStaticText*>(control.GetPrevSibling()))
        label->Disable();
    control.Disable();
    control.SetToolTip(why);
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
