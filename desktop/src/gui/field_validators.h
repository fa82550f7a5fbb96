// Validators of text fields that refuse what their dialog cannot use: on OK
// a refused text shows a message that names the field, the field takes the
// focus and the dialog stays open. Only the number validator filters the
// typing.
#pragma once

#include <wx/valnum.h>
#include <wx/valtext.h>

#include <optional>

namespace vistaro {

// A whole number from `min` to `max`, spaces round it allowed, bound to
// `value`.
class IntegerFieldValidator : public wxTextValidator {
public:
    IntegerFieldValidator(int* value, const wxString& field, int min, int max);

    wxObject* Clone() const override { return new IntegerFieldValidator(*this); }
    wxString IsValid(const wxString& text) const override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // The number in the field, when its text is one this validator takes.
    std::optional<int> Entered();

private:
    int* m_value;
    wxString m_field;
    int m_min;
    int m_max;
};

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

// A number above 0 bound to `value`. Typing is filtered as the toolkit's
// floating-point validator filters it (at most `decimals` decimals, within
// `min` to `max`), and a text outside that range fails the transfer; on OK a
// number that is not above 0 in single precision (as the imaging library
// takes such values) is refused with "<field>: enter a value above 0".
class PositiveNumberFieldValidator : public wxFloatingPointValidator<double> {
public:
    PositiveNumberFieldValidator(double* value, const wxString& field, int decimals, double min, double max);

    wxObject* Clone() const override { return new PositiveNumberFieldValidator(*this); }
    bool Validate(wxWindow* parent) override;

private:
    wxString m_field;
};

// Refuses an entry as the validators do, for a rule that spans fields: the
// field takes the focus and the message shows over `parent`.
void RefuseEntry(wxWindow& field, const wxString& message, wxWindow* parent);

} // namespace vistaro
