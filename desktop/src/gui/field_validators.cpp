#include "gui/field_validators.h"

#include <wx/msgdlg.h>
#include <wx/textentry.h>

#include <charconv>
#include <optional>
#include <string>

namespace vistaro {

namespace {

std::optional<int> ParseInteger(const wxString& text, int min, int max)
{
    const std::string digits = text.Strip(wxString::both).utf8_string();
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < min || value > max)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

IntegerFieldValidator::IntegerFieldValidator(int* value, const wxString& field, int min, int max)
    : wxTextValidator(wxFILTER_NONE), m_value(value), m_field(field), m_min(min), m_max(max)
{
}

wxString IntegerFieldValidator::IsValid(const wxString& text) const
{
    if (ParseInteger(text, m_min, m_max))
        return {};
    return wxString::Format("%s: \"%s\" is not a whole number from %d to %d", m_field, text, m_min, m_max);
}

bool IntegerFieldValidator::TransferToWindow()
{
    wxTextEntry* entry = GetTextEntry();
    if (!entry)
        return false;
    entry->SetValue(wxString::Format("%d", *m_value));
    return true;
}

bool IntegerFieldValidator::TransferFromWindow()
{
    const std::optional<int> value = Entered();
    if (!value)
        return false;
    *m_value = *value;
    return true;
}

std::optional<int> IntegerFieldValidator::Entered()
{
    wxTextEntry* entry = GetTextEntry();
    if (!entry)
        return std::nullopt;
    return ParseInteger(entry->GetValue(), m_min, m_max);
}

RequiredTextValidator::RequiredTextValidator(wxString* value, const wxString& refusal)
    : wxTextValidator(wxFILTER_NONE, value), m_refusal(refusal)
{
}

wxString RequiredTextValidator::IsValid(const wxString& text) const
{
    return text.Strip(wxString::both).empty() ? m_refusal : wxString();
}

RequiredTextValidator OutputPathValidator(wxString* value, const wxString& field)
{
    return RequiredTextValidator(value, field + ": enter the path of the file to write");
}

PositiveNumberFieldValidator::PositiveNumberFieldValidator(double* value, const wxString& field, int decimals,
                                                           double min, double max)
    : wxFloatingPointValidator<double>(decimals, value, wxNUM_VAL_NO_TRAILING_ZEROES), m_field(field)
{
    SetRange(min, max);
}

bool PositiveNumberFieldValidator::Validate(wxWindow* parent)
{
    wxTextEntry* entry = GetTextEntry();
    if (!entry || !m_validatorWindow->IsEnabled())
        return true;
    // A text that is no number is left to the transfer, which fails on it.
    double value = 0.0;
    if (!FromString(entry->GetValue(), &value) || static_cast<float>(value) > 0.0f)
        return true;
    RefuseEntry(*m_validatorWindow, m_field + ": enter a value above 0", parent);
    return false;
}

void RefuseEntry(wxWindow& field, const wxString& message, wxWindow* parent)
{
    // As the toolkit's text validator refuses.
    field.SetFocus();
    wxMessageBox(message, _("Validation conflict"), wxOK | wxICON_EXCLAMATION, parent);
}

} // namespace vistaro
