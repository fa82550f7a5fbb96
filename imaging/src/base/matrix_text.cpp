#include "base/matrix_text.h"

#include <charconv>
#include <cstdio>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

namespace qxapi {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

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

// True when s is a complete decimal number.
bool IsDecimalNumber(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
    }
    return i == s.size();
}

} // namespace

double ParseDecimalNumber(std::string_view text)
{
    if (!IsDecimalNumber(text))
        throw boost::bad_lexical_cast();
    // from_chars takes no leading '+'.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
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
    char number[32];
    for (const MatrixRow& row : matrix) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            std::snprintf(number, sizeof number, "%.10g", static_cast<double>(static_cast<float>(row[i])));
            text += number;
        }
        text += '\n';
    }
    return text;
}

} // namespace qxapi
