// The layout vocabulary of the program's dialogs: the border, labelled
// fields, text fields bound to a string, radio groups, boxed two-column
// grids and the OK/Cancel row that ends a dialog.
#pragma once

#include <wx/sizer.h>
#include <wx/string.h>

#include <utility>

class wxDialog;
class wxRadioButton;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace vistaro {

// The space round (or between) the cells of a dialog.
inline constexpr int Border = 5;

// A labelled field in a row (a box or grid sizer) is its label, then the
// field made after it; both have Border round them.

// The label; `align` places it in its row.
wxStaticText* AddLabel(wxSizer* row, wxWindow* parent, const wxString& text, int align = wxALIGN_CENTER_VERTICAL);

// The field, with `flags` (wxEXPAND, an alignment).
template <typename Field>
Field* AddField(wxSizer* row, Field* field, int proportion = 0, int flags = 0)
{
    row->Add(field, proportion, wxALL | flags, Border);
    return field;
}

// A text field bound to `value` by a validator.
wxTextCtrl* NewTextField(wxWindow* parent, wxString* value, long style = 0);

// Radio buttons of one parent that form one group: the first button added
// opens it. A button given a value is bound to it by a validator.
class RadioGroup {
public:
    explicit RadioGroup(wxWindow* parent) : m_parent(parent) {}

    wxRadioButton* Add(const wxString& label, bool* value = nullptr);

private:
    wxWindow* m_parent;
    bool m_opened = false;
};

// A titled static box holding a two-column grid, labels on the left; the
// grid's controls are children of Parent().
class BoxedGrid {
public:
    // Padded: Border round every cell. Spaced: bare cells, Border between.
    enum class Cells { Padded, Spaced };

    // The box goes into `into` with Border round it; the grid fills the box
    // (both with `proportion`) with `margin` round it.
    BoxedGrid(wxWindow* parent, wxSizer* into, const wxString& caption, int proportion, int margin = Border,
              Cells cells = Cells::Padded);

    wxWindow* Parent() const;
    // For rows below the grid.
    wxStaticBoxSizer* Box() const { return m_box; }
    wxFlexGridSizer* Grid() const { return m_grid; }

    // The right column takes the width to spare.
    BoxedGrid& GrowRightColumn();

    // A label cell; `align` places it in its row. The control of its row
    // is made after it.
    wxStaticText* Label(const wxString& text, int align = wxALIGN_CENTER_VERTICAL);

    // A control cell; `flags` adds wxEXPAND or an alignment.
    template <typename Control>
    Control* Cell(Control* control, int flags = 0)
    {
        AddCell(control, flags);
        return control;
    }

    // A labelled field: its label, then a Control of Parent() made with
    // `arguments`.
    template <typename Control, typename... Arguments>
    Control* Field(const wxString& label, int flags, Arguments&&... arguments)
    {
        Label(label);
        return Cell(new Control(Parent(), std::forward<Arguments>(arguments)...), flags);
    }

    // A cell holding a row of controls that keep their own borders,
    // stretched over the cell.
    void Row(wxSizer* row);

private:
    void AddCell(wxWindow* control, int flags);

    wxStaticBoxSizer* m_box;
    wxFlexGridSizer* m_grid;
    Cells m_cells;
};

// `text` in lines no wider than `width` pixels in `window`'s font: broken
// at blanks, a word wider than a line (a path) after a '/' or '\\' where
// it can, else between characters; the text's own line breaks stay.
wxString WrapToWidth(const wxWindow& window, const wxString& text, int width);

// Grows `window` (a top-level one) until its sizer's content fits, within
// the work area of its screen, and moves it back into that area; its
// minimum size becomes `minimum` or what the content needs, whichever is
// larger, within the area. False when the content needs more room than the
// area has.
bool GrowToContent(wxWindow& window, wxSize minimum);

// A control shown but not used: greyed with its label (the static text
// made just before it, if any), still showing its value, and saying `why`
// when pointed at.
void GreyUnused(wxWindow& control, const wxString& why);

// OK and Cancel below the rest, OK the default button; the dialog fitted to
// `top` and centred.
void FinishWithOkCancel(wxDialog& dialog, wxSizer* top);

// OK and Cancel below the rest, neither the default; the dialog fitted to
// `top` or, without `fit`, keeping its size where the controls fit into it
// (the toolkit's fonts may need more); centred.
void FinishWithPlainOkCancel(wxDialog& dialog, wxSizer* top, bool fit);

} // namespace vistaro
