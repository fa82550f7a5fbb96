// Number fields as an operator types them: a point or a comma separates the
// decimals whatever the toolkit's locale shows; texts on their way to a
// number pass, others are refused naming the field, the text and the range.
#include "core/number_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using vistaro::NumberEntry;

// Gamma takes up to 3 decimals from −10 to 10 and shows values with a point; GammaShownWithComma
// differs only in the fourth argument, which the last test shows picks the separator Show writes,
// while Read accepts either.
const NumberEntry Gamma = NumberEntry::Decimals(3, -10, 10);
const NumberEntry GammaShownWithComma = NumberEntry::Decimals(3, -10, 10, ',');
const NumberEntry Columns = NumberEntry::WholeNumbers(1, 1000000);

// Each refusal tail starts with the closing quote of the echoed text, so an expected refusal is
// built as the field, a colon, an opening quote, the text and this tail; the minus before 10 is
// U+2212, not a hyphen.
const std::string NoGamma = "\" is not a number from \u221210 to 10";
const std::string NoColumns = "\" is not a whole number from 1 to 1000000";

TEST(NumberEntry, APointOrACommaSeparatesTheDecimalsWhicheverTheLocaleShows)
{
    const struct {
        const NumberEntry& entry;
        const char* text;
        std::optional<double> read;
        // Empty exactly when read has a value. Range refusals use the tail above, but too many
        // decimals get their own wording: "2,2555" has 4 decimals, so it is refused for that,
        // while "-10,000" has 3 decimals and reads as −10.
        std::string refusal; // when not read
    } cases[] = {
        {Gamma, "0,45", 0.45, ""},
        {Gamma, "0.45", 0.45, ""},
        {GammaShownWithComma, "0,45", 0.45, ""},
        {GammaShownWithComma, "0.45", 0.45, ""},
        {Gamma, "2,2", 2.2, ""},
        {Gamma, " 1,5 ", 1.5, ""},
        {Gamma, ",5", 0.5, ""},
        {Gamma, "5,", 5, ""},
        {Gamma, "-2,25", -2.25, ""},
        {Gamma, "+2,2", 2.2, ""},
        {Gamma, "10", 10, ""},
        {Gamma, "-10,000", -10, ""},
        {Gamma, "10,5", std::nullopt, "output gamma: \"10,5" + NoGamma},
        {Gamma, "-10,001", std::nullopt, "output gamma: \"-10,001" + NoGamma},
        {Gamma, "2,2555", std::nullopt, "output gamma: \"2,2555\" has more than 3 decimals"},
        {Gamma, "1.000,5", std::nullopt, "output gamma: \"1.000,5" + NoGamma},
        {Gamma, "1e-5", std::nullopt, "output gamma: \"1e-5" + NoGamma},
        {Gamma, "2x", std::nullopt, "output gamma: \"2x" + NoGamma},
        {Gamma, "", std::nullopt, "output gamma: \"" + NoGamma},
        {Gamma, "-", std::nullopt, "output gamma: \"-" + NoGamma},
        {Gamma, ",", std::nullopt, "output gamma: \"," + NoGamma},
        {Columns, "12", 12, ""},
        {Columns, "  7 ", 7, ""},
        {Columns, "+7", 7, ""},
        {Columns, "+-7", std::nullopt, "columns: \"+-7" + NoColumns},
        {Columns, "1,5", std::nullopt, "columns: \"1,5" + NoColumns},
        {Columns, "1.000", std::nullopt, "columns: \"1.000" + NoColumns},
        {Columns, "0", std::nullopt, "columns: \"0" + NoColumns},
        {Columns, "-3", std::nullopt, "columns: \"-3" + NoColumns},
        {Columns, "99999999999", std::nullopt, "columns: \"99999999999" + NoColumns},
    };
    for (const auto& c : cases) {
        // Entries carry no name, so the field is chosen by address; both Gamma entries report as
        // "output gamma".
        const std::string field = &c.entry == &Columns ? "columns" : "output gamma";
        SCOPED_TRACE(field + " \"" + c.text + "\"");
        // Read and Refusal see the same text, so they must agree: a text that reads gives an empty
        // refusal, and one that does not gives the message.
        EXPECT_EQ(c.entry.Read(c.text), c.read);
        EXPECT_EQ(c.entry.Refusal(field, c.text), c.refusal);
    }
    // The bounds print in full, and a negative bound takes the U+2212 minus.
    EXPECT_EQ(NumberEntry::WholeNumbers(INT_MIN, INT_MAX).Refusal("start row", "x"),
              "start row: \"x\" is not a whole number from \u22122147483648 to 2147483647");
    // A comma entry also shows its bounds with a comma: −0.5 appears as "−0,5".
    EXPECT_EQ(NumberEntry::Decimals(1, -0.5, 2.5, ',').Refusal("factor", "3"),
              "factor: \"3\" is not a number from \u22120,5 to 2,5");
    // With a one-decimal limit the message says "decimal", not "decimals".
    EXPECT_EQ(NumberEntry::Decimals(1, 0, 1).Refusal("factor", "0.25"), "factor: \"0.25\" has more than 1 decimal");
}

TEST(NumberEntry, WhileTypedATextPassesUntilNoMoreTypingCouldMakeItANumber)
{
    const struct {
        const NumberEntry& entry;
        const char* text;
        // TypingRefusal accepts any prefix that more typing could still turn into a number ("",
        // "-", "0,"). It refuses once no continuation can help: "0,4555" already has 4 decimals,
        // "11" is already above 10, and "2 " has a trailing blank, even though Read trims " 1,5 ".
        // For Columns, whose range starts at 1, "-" is refused and "+" passes; a separator is
        // refused because whole numbers take none.
        std::string refusal; // "" while it may become a number
    } cases[] = {
        {Gamma, "", ""},
        {Gamma, "-", ""},
        {Gamma, ",", ""},
        {Gamma, "0,", ""},
        {Gamma, "0,45", ""},
        {Gamma, "0.455", ""},
        {Gamma, "10,", ""},
        {Gamma, "-10", ""},
        {Gamma, "0,4555", "output gamma: \"0,4555\" has more than 3 decimals"},
        {Gamma, "10,5", "output gamma: \"10,5" + NoGamma},
        {Gamma, "11", "output gamma: \"11" + NoGamma},
        {Gamma, "-11", "output gamma: \"-11" + NoGamma},
        {Gamma, "0,4,", "output gamma: \"0,4," + NoGamma},
        {Gamma, "0,4x", "output gamma: \"0,4x" + NoGamma},
        {Gamma, "2 ", "output gamma: \"2 " + NoGamma},
        {Gamma, "--", "output gamma: \"--" + NoGamma},
        {Gamma, "2-", "output gamma: \"2-" + NoGamma},
        {Gamma, "-+", "output gamma: \"-+" + NoGamma},
        // On its way to 1 or more.
        {Columns, "0", ""},
        {Columns, "1000000", ""},
        {Columns, "1000001", "columns: \"1000001" + NoColumns},
        {Columns, "-", "columns: \"-" + NoColumns},
        {Columns, "+", ""},
        {Columns, "1,", "columns: \"1," + NoColumns},
        {Columns, "1.", "columns: \"1." + NoColumns},
    };
    for (const auto& c : cases) {
        const std::string field = &c.entry == &Columns ? "columns" : "output gamma";
        SCOPED_TRACE(field + " \"" + c.text + "\"");
        EXPECT_EQ(c.entry.TypingRefusal(field, c.text), c.refusal);
    }
}

// Show rounds to the entry's 3 decimals and drops trailing zeros. 2.2000000000000002 shows as
// "2.2", and ±0.0004 both round to "0", with no minus sign.
TEST(NumberEntry, ValuesShowWithTheLocalesSeparatorAndReadBackAsThemselves)
{
    const struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {1.0, "1", "1"},
        {2.2, "2.2", "2,2"},
        {2.2000000000000002, "2.2", "2,2"},
        {0.45, "0.45", "0,45"},
        {-2.25, "-2.25", "-2,25"},
        {10, "10", "10"},
        {0.0004, "0", "0"},
        {-0.0004, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        EXPECT_EQ(Gamma.Show(c.value), c.point);
        EXPECT_EQ(GammaShownWithComma.Show(c.value), c.comma);
        // The comma text, read back, equals the point text read by Gamma, so a shown value always
        // reads back as itself.
        EXPECT_EQ(GammaShownWithComma.Read(GammaShownWithComma.Show(c.value)), Gamma.Read(c.point));
    }
    // Show does not apply the range: Columns starts at 1 yet shows −7.
    EXPECT_EQ(Columns.Show(-7), "-7");
    EXPECT_EQ(Columns.Show(1000000), "1000000");
}

} // namespace
