// What a number field of a dialog takes and how its text reads: digits, a
// leading sign and, where decimals are taken, one decimal separator, a
// point or a comma alike, whatever the locale (the operator's habit
// decides, not the machine's). Texts are read without the C library's
// locale and shown with the separator the toolkit's locale uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistaro {

class NumberEntry {
public:
    // Whole numbers from `min` to `max`.
    static NumberEntry WholeNumbers(int min, int max);
    // Numbers with at most `decimals` (1 or more) decimals from `min` to
    // `max`, shown with `separator`.
    static NumberEntry Decimals(int decimals, double min, double max, char separator = '.');

    // The number `text` gives, blanks round it allowed, when the field takes
    // it.
    std::optional<double> Read(std::string_view text) const;

    // Why the field does not take `text` ("" when it does): "<field>:
    // "<text>" is not a number from −10 to 10" (a whole number, for whole
    // numbers) or "... has more than 3 decimals".
    std::string Refusal(std::string_view field, std::string_view text) const;

    // Why `text`, met on the way as it is typed or pasted, cannot become a
    // number the field takes ("" when it may): a character that belongs to
    // no number here, more decimals than taken, or a value beyond the
    // range that more digits would only take further from it ("-" and
    // "2," are on their way; "0" on its way to 1 to 100).
    std::string TypingRefusal(std::string_view field, std::string_view text) const;

    // `value` as the field shows it: the decimals it has, at most those
    // taken, with the separator.
    std::string Show(double value) const;

private:
    NumberEntry(int decimals, double min, double max, char separator);

    enum class Fault { None, NotANumber, Decimals };
    // What keeps `text` (met on the way, when `partial`) from the field;
    // its value in `value` when nothing does.
    Fault Parse(std::string_view text, bool partial, double* value) const;
    std::string Refusal(std::string_view field, std::string_view text, Fault fault) const;

    int m_decimals;
    double m_min;
    double m_max;
    char m_separator;
};

} // namespace vistaro
