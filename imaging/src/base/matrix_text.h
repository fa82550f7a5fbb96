// The matrix text of measurement-condition archives: one matrix row per
// line, values separated by blanks or tabs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxapi {

using MatrixRow = std::vector<double>;
using Matrix = std::vector<MatrixRow>;

// Reads a matrix text. Lines end at LF and are trimmed of white space (so CR
// LF works); empty lines are skipped. A line splits at blanks and tabs; each
// piece loses every leading and trailing character outside "-.,e0123456789"
// and, when something remains, must be a whole decimal number ('.' as the
// point, optional exponent). A line without numbers gives an empty row.
// Throws boost::bad_lexical_cast for a piece that is not a number.
Matrix ParseMatrixText(std::string_view text);

// The writer's form: per row its values as single-precision floats in "%.10g"
// (the "C" locale's), separated by one tab, every row ended by LF.
std::string FormatMatrixText(const Matrix& matrix);

// A whole decimal number (ParseDecimalText of number_text.h). Throws
// boost::bad_lexical_cast otherwise.
double ParseDecimalNumber(std::string_view text);

} // namespace qxapi
