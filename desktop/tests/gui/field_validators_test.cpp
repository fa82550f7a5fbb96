// Number fields, a text field and a spin control, as the operator types and
// pastes into them: a comma or a point separates the decimals, and a key or
// a paste that could make no number the field takes is refused with a note
// below the field that says why and stays while the operator types on.
#include "gui/field_validators.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>

#include <vistaro_test/await.h>
#include <vistaro_test/screenshot.h>

namespace {

using vistaro::NumberEntry;
using vistaro::NumberFieldValidator;

// A shown dialog with an output gamma bound to `gamma` (its decimals shown
// with `separator`) and a picker size read where it is used.
class NumberFields {
public:
    explicit NumberFields(char separator = '.') : dialog(new wxDialog(nullptr, wxID_ANY, "numbers"))
    {
        auto* column = new wxBoxSizer(wxVERTICAL);
        gamma = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), 0,
                               NumberFieldValidator(&value, "output gamma",
                                                    NumberEntry::Decimals(3, -10, 10, separator)));
        size = new wxSpinCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100, 20);
        size->SetValidator(NumberFieldValidator("size", NumberEntry::WholeNumbers(1, 100)));
        column->Add(gamma, 0, wxALL, 20);
        column->Add(size, 0, wxALL, 20);
        column->AddSpacer(60);
        dialog->SetSizerAndFit(column);
        dialog->Show();
        dialog->TransferDataToWindow();
        vistaro_test::AwaitWithToolkit([this] { return gamma->IsShownOnScreen() && size->IsShownOnScreen(); });
    }
    ~NumberFields() { dialog->Destroy(); }

    double value = 2.2;
    wxDialog* dialog;
    wxTextCtrl* gamma;
    wxSpinCtrl* size;
};

NumberFieldValidator& ValidatorOf(wxWindow& field)
{
    return *static_cast<NumberFieldValidator*>(field.GetValidator());
}

// The text of the note shown below `field`, or "" when none shows.
wxStaticText* NoteText(wxWindow& field)
{
    wxWindow* note = ValidatorOf(field).ShownNote();
    if (!note)
        return nullptr;
    for (wxWindow* child : note->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return text;
    return nullptr;
}

std::string Note(wxWindow& field)
{
    const wxStaticText* text = NoteText(field);
    return text ? text->GetLabel().utf8_string() : "";
}

// The field's text, and the caret at its end.
void Enter(wxWindow& field, const wxString& text)
{
    if (auto* entry = dynamic_cast<wxTextCtrl*>(&field)) {
        entry->ChangeValue(text);
        entry->SetInsertionPointEnd();
    } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(&field)) {
        spin->SetValue(text);
        spin->SetSelection(static_cast<long>(text.length()), static_cast<long>(text.length()));
    }
}

std::string TextIn(wxWindow& field)
{
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(&field))
        return spin->GetTextValue().utf8_string();
    return dynamic_cast<wxTextCtrl&>(field).GetValue().utf8_string();
}

// Whether the field lets the toolkit insert the key typed at its caret.
bool Takes(wxWindow& field, wxChar typed)
{
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = typed;
    key.m_uniChar = typed;
    key.SetEventObject(&field);
    return !field.GetEventHandler()->ProcessEvent(key);
}

// The clipboard's text pasted where the field's selection is: as the
// toolkit reports it for a text field, as GTK's entry asks for it in a spin
// control.
void Paste(wxWindow& field, const wxString& clipboard)
{
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(clipboard)));
    }
    if (dynamic_cast<wxSpinCtrl*>(&field)) {
        g_signal_emit_by_name(field.GetHandle(), "paste-clipboard");
        return;
    }
    wxClipboardTextEvent paste(wxEVT_TEXT_PASTE, field.GetId());
    paste.SetEventObject(&field);
    field.GetEventHandler()->ProcessEvent(paste);
}

const std::string NoGamma = "\" is not a number from \u221210 to 10";
const std::string NoSize = "\" is not a whole number from 1 to 100";

TEST(NumberField, AKeyThatCouldMakeNoNumberIsRefusedAndANoteSaysWhy)
{
    NumberFields fields;
    wxWindow& gamma = *fields.gamma;
    wxWindow& size = *fields.size;
    const struct {
        wxWindow& field;
        const char* before;
        wxChar key;
        std::string refusal; // "" when taken
    } cases[] = {
        {gamma, "0", ',', ""},
        {gamma, "0", '.', ""},
        {gamma, "0,4", '5', ""},
        {gamma, "", '-', ""},
        {gamma, "0,45", 'x', "output gamma: \"0,45x" + NoGamma},
        {gamma, "0,45", ',', "output gamma: \"0,45," + NoGamma},
        {gamma, "10,", '5', "output gamma: \"10,5" + NoGamma},
        {gamma, "2,225", '1', "output gamma: \"2,2251\" has more than 3 decimals"},
        {size, "1", '0', ""},
        {size, "1", ',', "size: \"1," + NoSize},
        {size, "1", '.', "size: \"1." + NoSize},
        {size, "100", '0', "size: \"1000" + NoSize},
        {size, "", '-', "size: \"-" + NoSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + static_cast<char>(c.key));
        Enter(c.field, c.before);
        EXPECT_EQ(Takes(c.field, c.key), c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(Note(c.field), c.refusal);
        }
        EXPECT_EQ(TextIn(c.field), c.before);
    }

    // "1,5" typed into the size: the comma refused, the note still there
    // once the 5 is taken.
    Enter(size, "1");
    EXPECT_FALSE(Takes(size, ','));
    EXPECT_TRUE(Takes(size, '5'));
    EXPECT_EQ(Note(size), "size: \"1," + NoSize);

    Enter(gamma, "0,45");
    EXPECT_FALSE(Takes(gamma, 'x'));
    wxStaticText* note = NoteText(gamma);
    ASSERT_NE(note, nullptr);
    const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
        "number_field_refused_key",
        [note](const wxImage& screen) { return vistaro_test::InkWithin(screen, *note).pixels >= 100; });
    EXPECT_TRUE(shot.shown) << "the note does not show: " << shot.path;
}

TEST(NumberField, APastedNumberReplacesTheSelectionItsCommaTheDecimalSeparator)
{
    NumberFields fields;
    wxWindow& gamma = *fields.gamma;
    wxWindow& size = *fields.size;
    const struct {
        wxWindow& field;
        const char* before;
        long from, to; // the selection
        const char* clipboard;
        const char* after;
        std::string refusal;
    } cases[] = {
        {gamma, "1", 0, 1, "2,2", "2,2", ""},
        {gamma, "", 0, 0, " 0,45\n", "0,45", ""},
        {gamma, "1", 1, 1, ",5", "1,5", ""},
        {gamma, "1", 0, 1, "2,2x", "1", "output gamma: \"2,2x" + NoGamma},
        {gamma, "1", 0, 1, "2,2555", "1", "output gamma: \"2,2555\" has more than 3 decimals"},
        {size, "20", 0, 2, "35", "35", ""},
        {size, "20", 0, 2, "1,5", "20", "size: \"1,5" + NoSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " <- \"" + c.clipboard + "\"");
        Enter(c.field, c.before);
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(&c.field))
            spin->SetSelection(c.from, c.to);
        else
            dynamic_cast<wxTextCtrl&>(c.field).SetSelection(c.from, c.to);
        Paste(c.field, c.clipboard);
        EXPECT_EQ(TextIn(c.field), c.after);
        EXPECT_EQ(Note(c.field), c.refusal);
    }

    Enter(gamma, "");
    Paste(gamma, "2,2");
    ASSERT_TRUE(fields.dialog->TransferDataFromWindow());
    EXPECT_EQ(fields.value, 2.2);
}

// Where the toolkit's locale shows a comma before the decimals: the field
// shows the value so, and reads a point as well.
TEST(NumberField, UnderALocaleThatShowsACommaBothSeparatorsRead)
{
    NumberFields fields(',');
    EXPECT_EQ(fields.gamma->GetValue().utf8_string(), "2,2");
    for (const char* typed : {"0,45", "0.45", " 0,45 "}) {
        SCOPED_TRACE(typed);
        fields.value = 0;
        fields.gamma->ChangeValue(typed);
        ASSERT_TRUE(fields.dialog->Validate());
        ASSERT_TRUE(fields.dialog->TransferDataFromWindow());
        EXPECT_EQ(fields.value, 0.45);
    }
}

} // namespace
