// The matrix text of measurement-condition archives.
#include <gtest/gtest.h>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "base/matrix_text.h"
#include "qxapi_test/comma_locale.h"

namespace {
using namespace qxapi;
} // namespace

TEST(MatrixText, LineEndsBlanksAndEmptyLines)
{
    const Matrix expected = {{1.0, -2.5, 0.125}, {3.0, 4.0, 5.0}};
    EXPECT_EQ(ParseMatrixText("1\t-2.5\t0.125\n3\t4\t5\n"), expected);
    EXPECT_EQ(ParseMatrixText("\r\n  1   -2.5 \t 0.125  \r\n\r\n \t \n3 4 5"), expected);
}

struct PieceCase {
    const char* text;
    double value;
};

void PrintTo(const PieceCase& c, std::ostream* os)
{
    *os << c.text;
}

class MatrixPiece : public ::testing::TestWithParam<PieceCase> {};

TEST_P(MatrixPiece, StripsTheEndsAndReadsTheRest)
{
    const Matrix m = ParseMatrixText(GetParam().text);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].size(), 1u);
    EXPECT_DOUBLE_EQ(m[0][0], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Pieces, MatrixPiece,
                         ::testing::Values(PieceCase{"+0.5", 0.5}, PieceCase{"1.5E-3", 0.0015},
                                           PieceCase{"[2.25];", 2.25}, PieceCase{"-.5", -0.5},
                                           PieceCase{"7.", 7.0}, PieceCase{"1e2kg", 100.0},
                                           PieceCase{"1e-400", 0.0}));

TEST(MatrixText, RejectsPiecesThatAreNotNumbers)
{
    for (const char* text : {"0,5", "1 2 3x4", "1-2", "e", ".", "--1", "1e"})
        EXPECT_THROW(ParseMatrixText(text), boost::bad_lexical_cast) << text;
}

TEST(MatrixText, LineWithoutNumbersGivesAnEmptyRow)
{
    const Matrix m = ParseMatrixText("1 2\n###\n3\n");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[1].empty());
}

TEST(MatrixText, WriterUsesTenSignificantDigitsOfTheFloat)
{
    EXPECT_EQ(FormatMatrixText({{0.1, 2.0, -1.0e-7}, {123456789.0}}), "0.1000000015\t2\t-1.000000012e-07\n123456792\n");
    const Matrix m = {{0.25, -3.5}, {0.125, 8.0}};
    EXPECT_EQ(ParseMatrixText(FormatMatrixText(m)), m);
}

class MatrixTextUnderCommaLocale : public test_locale::CommaLocaleTest {};

TEST_P(MatrixTextUnderCommaLocale, WritesAndReadsAPoint)
{
    const Matrix m = {{0.25, -3.5}, {0.125, 8.0}};
    EXPECT_EQ(FormatMatrixText(m), "0.25\t-3.5\n0.125\t8\n");
    EXPECT_EQ(ParseMatrixText(FormatMatrixText(m)), m);
}

INSTANTIATE_TEST_SUITE_P(Locales, MatrixTextUnderCommaLocale, test_locale::CommaLocales);
