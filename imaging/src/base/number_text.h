// Number texts of the configuration, of XML attributes and of the library's
// text formats, read and written by the classic "C" rules whatever the
// process's C and C++ locales are: "." is the decimal point and nothing
// groups digits.
//
// The readers take the whole text (no blanks around it), follow the rules of
// boost::lexical_cast, and return false, leaving value as it was, for any
// other text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxapi {

// An optional sign and decimal digits, within the int range.
bool ParseIntText(std::string_view text, int& value);

// "1" or "0", after any number of zeros and an optional sign ("+", or "-"
// before a 0): "+1", "-0" and "001" convert, "-1", "2" and "true" do not.
bool ParseBoolText(std::string_view text, bool& value);

// A decimal number: an optional sign, digits with an optional "." fraction
// (at least one digit in all), an optional exponent "e" or "E" with an
// optional sign and digits. A value too small for a double reads as zero of
// its sign; one too large does not convert.
bool ParseDecimalText(std::string_view text, double& value);

// A decimal number as above, or one of the words inf, infinity, nan and
// nan(...) in any case, with an optional sign.
bool ParseDoubleText(std::string_view text, double& value);

// ParseDoubleText that throws boost::bad_lexical_cast for a text that does
// not convert.
double ParseDouble(std::string_view text);

// The float nearest to value; beyond the float range +-infinity, NaN stays
// NaN. Defined for every double.
float DoubleToFloat(double value);

// As "%.*g" formats value in the "C" locale: `precision` significant
// digits; "inf", "-inf", "nan", "-nan" for the special values.
std::string FormatGeneral(double value, int precision);

// As "%.*f" formats value in the "C" locale: fixed point with `decimals`
// digits after the point ("0.000000", "-2.500000").
std::string FormatFixed(double value, int decimals);

// A memory size for a message, in decimal units with one decimal: "43.2 GB"
// from about 10^9 bytes on, "3.5 MB" from about 10^6, else "0.8 kB".
std::string ByteSizeText(std::uint64_t bytes);

} // namespace qxapi
