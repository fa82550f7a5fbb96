/*
 * Reads and shows the numbers of a dialog field without the C library's locale. Parse is the one
 * reader: Read and Refusal call it with `partial` false on the finished text, TypingRefusal with
 * `partial` true on text still being typed. The three-argument Refusal turns the Fault Parse
 * returns into a sentence, and Show formats both the field's values and the range bounds quoted in
 * that sentence.
 */
#include "core/number_entry.h"

#include <charconv>
#include <cmath>

namespace vistaro {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSeparator(char c)
{
    return c == '.' || c == ',';
}

// Blank text gives an empty view; "  12 " gives "12".
std::string_view WithoutBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A bound of a range as the operator reads it, its minus the typographic
// one.
std::string BoundText(const std::string& shown)
{
    // "-10" becomes "−10"; any other text is returned as it is.
    return shown.front() == '-' ? "\u2212" + shown.substr(1) : shown;
}

} // namespace

NumberEntry::NumberEntry(int decimals, double min, double max, char separator)
    : m_decimals(decimals), m_min(min), m_max(max), m_separator(separator)
{
}

NumberEntry NumberEntry::WholeNumbers(int min, int max)
{
    return NumberEntry(0, min, max, '.');
}

NumberEntry NumberEntry::Decimals(int decimals, double min, double max, char separator)
{
    return NumberEntry(decimals, min, max, separator);
}

NumberEntry::Fault NumberEntry::Parse(std::string_view text, bool partial, double* value) const
{
    // Text being typed is not trimmed, so a blank typed into the field ends up as NotANumber at
    // the end-of-text check.
    if (!partial)
        text = WithoutBlanks(text);
    std::size_t at = 0;
    // At most one sign is taken, so "+-1" stops at the second sign and fails the end-of-text
    // check.
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) {
        // A minus typed where no number below 0 is taken can only be wrong.
        if (partial && m_min >= 0)
            return Fault::NotANumber;
        ++at;
    } else if (at < text.size() && text[at] == '+') {
        ++at;
    }
    const std::size_t wholeFrom = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    const std::string_view whole = text.substr(wholeFrom, at - wholeFrom);
    std::string_view fraction;
    // A point and a comma are taken alike, whatever m_separator is.
    if (at < text.size() && IsSeparator(text[at])) {
        // Whole-number fields refuse any separator, even a trailing one as in "5.".
        if (m_decimals == 0)
            return Fault::NotANumber;
        const std::size_t fractionFrom = ++at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        fraction = text.substr(fractionFrom, at - fractionFrom);
    }
    if (at != text.size())
        return Fault::NotANumber;
    // A lone sign or separator ("-", ",") may still be on its way while typing, but is no number
    // once the text is finished.
    if (whole.empty() && fraction.empty())
        return partial ? Fault::None : Fault::NotANumber;

    // The C library's conversions follow the locale; these do not.
    std::string digits = negative ? "-" : "";
    // The text is rebuilt in the form from_chars reads: "-,25" becomes "-0.25" and "7," becomes
    // "7".
    digits += whole.empty() ? "0" : std::string(whole);
    if (!fraction.empty())
        digits += "." + std::string(fraction);
    double read = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read,
                                              std::chars_format::fixed);
    // A digit string beyond a double's range comes back as an error here.
    if (error != std::errc() || end != digits.data() + digits.size())
        return Fault::NotANumber;
    // On the way, only a value that more digits take further from the
    // range is wrong: 0 may become 10, but 11 stays above 10.
    const bool outside = partial ? (read > m_max && read > 0) || (read < m_min && read < 0)
                                 : read < m_min || read > m_max;
    // The final range check is inclusive. With a range of 1 to 100 while typing, "0" passes
    // because 0 is neither above 100 nor below 0, but "150" is above 100 and above 0, so it is
    // refused.
    if (outside)
        return Fault::NotANumber;
    // The range is checked first, so with a range of -10 to 10 and 3 decimals, "200.1234" is
    // reported as out of range rather than as having too many decimals.
    if (fraction.size() > static_cast<std::size_t>(m_decimals))
        return Fault::Decimals;
    // Refusal passes no `value` pointer, because only the Fault is needed there.
    if (value)
        *value = read;
    return Fault::None;
}

std::optional<double> NumberEntry::Read(std::string_view text) const
{
    double value = 0;
    if (Parse(text, false, &value) != Fault::None)
        return std::nullopt;
    return value;
}

std::string NumberEntry::Refusal(std::string_view field, std::string_view text) const
{
    return Refusal(field, text, Parse(text, false, nullptr));
}

std::string NumberEntry::TypingRefusal(std::string_view field, std::string_view text) const
{
    return Refusal(field, text, Parse(text, true, nullptr));
}

std::string NumberEntry::Refusal(std::string_view field, std::string_view text, Fault fault) const
{
    // The text is quoted as given, including any blanks around it.
    const std::string quoted = std::string(field) + ": \"" + std::string(text) + "\"";
    switch (fault) {
    case Fault::None:
        return {};
    case Fault::Decimals:
        // With 1 decimal this reads "... has more than 1 decimal".
        return quoted + " has more than " + std::to_string(m_decimals) + (m_decimals == 1 ? " decimal" : " decimals");
    case Fault::NotANumber:
        break;
    }
    // The bounds go through Show, so they carry the field's separator and no trailing zeros.
    return quoted + (m_decimals == 0 ? " is not a whole number from " : " is not a number from ") +
           BoundText(Show(m_min)) + " to " + BoundText(Show(m_max));
}

std::string NumberEntry::Show(double value) const
{
    char text[400];
    // Whole-number fields round to the nearest integer. Otherwise exactly m_decimals digits are
    // written, and the trailing zeros are trimmed below.
    const auto [end, error] = m_decimals == 0 ? std::to_chars(text, text + sizeof text, std::llround(value))
                                              : std::to_chars(text, text + sizeof text, value,
                                                              std::chars_format::fixed, m_decimals);
    if (error != std::errc())
        return {};
    std::string shown(text, end);
    const std::size_t point = shown.find('.');
    if (point == std::string::npos)
        return shown;
    // Only zeros after the point can be trimmed, because the search stops at the point at the
    // latest: "2.50" becomes "2.5" and "3.00" becomes "3.".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    // A small negative value such as -0.001 with 2 decimals is written as "-0.00" and trimmed to
    // "-0"; it is shown as "0".
    if (shown == "-0")
        return "0";
    // The point may have been removed already: "3." became "3", where point 1 equals the size.
    if (point < shown.size())
        shown[point] = m_separator;
    return shown;
}

} // namespace vistaro
