#include "base/matrix_text.h"

#include "base/number_text.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

namespace qxapi {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Strips every leading and trailing character that cannot belong to a number.
std::string_view StripPiece(std::string_view s)
{
    constexpr std::string_view kept = "-.,e01234567890";
    const auto first = s.find_first_of(kept);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_of(kept);
    return s.substr(first, last - first + 1);
}

} // namespace

double ParseDecimalNumber(std::string_view text)
{
    double value = 0.0;
    if (!ParseDecimalText(text, value))
        throw boost::bad_lexical_cast();
    return value;
}

Matrix ParseMatrixText(std::string_view text)
{
    Matrix matrix;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.empty())
            continue;

        MatrixRow row;
        while (!line.empty()) {
            const auto gap = line.find_first_of(" \t");
            const std::string_view piece = StripPiece(line.substr(0, gap));
            line = gap == std::string_view::npos ? std::string_view() : line.substr(gap + 1);
            if (!piece.empty())
                row.push_back(ParseDecimalNumber(piece));
        }
        matrix.push_back(std::move(row));
    }
    return matrix;
}

std::string FormatMatrixText(const Matrix& matrix)
{
    std::string text;
    for (const MatrixRow& row : matrix) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            text += FormatGeneral(DoubleToFloat(row[i]), 10);
        }
        text += '\n';
    }
    return text;
}

} // namespace qxapi
