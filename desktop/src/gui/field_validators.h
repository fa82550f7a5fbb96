// Validators of text fields that refuse what their dialog cannot use: on OK
// a refused text shows a message that names the field, the field takes the
// focus and the dialog stays open. Only the number validator filters the
// typing.
#pragma once

#include <wx/valtext.h>
#include <wx/weakref.h>

#include <optional>

#include "core/number_entry.h"

class wxClipboardTextEvent;
class wxFocusEvent;
class wxKeyEvent;

namespace vistaro {

// The decimal separator of the toolkit's locale, which number fields show.
char ShownDecimalSeparator();

// A number field (NumberEntry), a text field or a spin control: a key or a
// paste that would leave a text that cannot become a number the field takes
// is refused, and a note below the field says why
// (NumberEntry::TypingRefusal) until the field loses the keys: nothing typed
// is ever dropped without it. On OK a text the field does not take is
// refused with NumberEntry::Refusal. Bound to an int (whole numbers), a
// double, or nothing (a field read where it is used).
class NumberFieldValidator : public wxValidator {
public:
    NumberFieldValidator(int* value, const wxString& field, const NumberEntry& entry);
    NumberFieldValidator(double* value, const wxString& field, const NumberEntry& entry);
    NumberFieldValidator(const wxString& field, const NumberEntry& entry);

    wxObject* Clone() const override { return new NumberFieldValidator(*this); }
    void SetWindow(wxWindow* window) override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // The number in the field, when its text is one the field takes.
    std::optional<double> Entered() const;
    // The note shown below the field, or null.
    wxWindow* ShownNote() const;

protected:
    const wxString& Field() const { return m_field; }

private:
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnFocusLost(wxFocusEvent& event);
    // A spin control's paste (the toolkit reports none).
    static void OnSpinPaste(void* spin, void* validator);
    // The clipboard's text in place of the selection, blanks round it
    // dropped, or refused with a note; false when there is no text to read.
    bool Paste();
    // Whether `text`, which a key or a paste would leave, may become a
    // number the field takes; else the note says why.
    bool Takes(const wxString& text);
    void HideNote();

    int* m_int = nullptr;
    double* m_double = nullptr;
    wxString m_field;
    NumberEntry m_entry;
    wxWeakRef<wxWindow> m_note;

    wxDECLARE_EVENT_TABLE();
};

// A whole number from `min` to `max` bound to `value`.
NumberFieldValidator IntegerFieldValidator(int* value, const wxString& field, int min, int max);

// Any text but an empty one (or one of spaces only), bound to `value`; a
// blank one is refused with `refusal`.
class RequiredTextValidator : public wxTextValidator {
public:
    RequiredTextValidator(wxString* value, const wxString& refusal);

    wxObject* Clone() const override { return new RequiredTextValidator(*this); }
    wxString IsValid(const wxString& text) const override;

private:
    wxString m_refusal;
};

// The path of a file to write: refused blank with "<field>: enter the path
// of the file to write".
RequiredTextValidator OutputPathValidator(wxString* value, const wxString& field);

// A number field bound to `value` whose number must also be above 0 in
// single precision (as the imaging library takes such values): on OK one
// that is not is refused with "<field>: enter a value above 0".
class PositiveNumberFieldValidator : public NumberFieldValidator {
public:
    PositiveNumberFieldValidator(double* value, const wxString& field, const NumberEntry& entry);

    wxObject* Clone() const override { return new PositiveNumberFieldValidator(*this); }
    bool Validate(wxWindow* parent) override;
};

// Refuses an entry as the validators do, for a rule that spans fields: the
// field takes the focus and the message shows over `parent`.
void RefuseEntry(wxWindow& field, const wxString& message, wxWindow* parent);

} // namespace vistaro
