// Reading the reference spectra of a colour chart: plain, instrument and
// scrambled CGATS files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <lcms2.h>

#include <qxapi/qxapi_exception.h>

#include "colour/color_calib/color_cal.h"
#include "colour/scramble.h"
#include "test_support/cgats_file.h"
#include "test_support/scratch_dir.h"

using namespace qxapi;

namespace {

constexpr double value_tolerance = 1e-9; // "%.10g" text of values below 1

// Smooth, distinct spectra: sample k, band b.
std::vector<std::vector<double>> Spectra(int count)
{
    std::vector<std::vector<double>> spectra;
    for (int k = 0; k < count; ++k) {
        std::vector<double> s;
        for (int b = 0; b < 36; ++b)
            s.push_back(0.05 + 0.9 * (0.5 + 0.5 * std::sin(0.17 * b + 0.9 * k)) * (0.3 + 0.02 * k));
        spectra.push_back(s);
    }
    return spectra;
}

// The 36 values the reader makes of an instrument row: 400 nm three times,
// 410..690 nm, 700 nm four times.
std::vector<double> InstrumentSpectrum(const std::vector<double>& s)
{
    std::vector<double> out{s[2], s[2]};
    out.insert(out.end(), s.begin() + 2, s.begin() + 33);
    out.insert(out.end(), 3, s[32]);
    return out;
}

void ExpectSpectra(const std::vector<ReferenceSpectrum>& got, const std::vector<std::vector<double>>& want,
                   const std::string& name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k].size(), 36u) << name;
        for (std::size_t b = 0; b < 36; ++b)
            EXPECT_NEAR(got[k][b], want[k][b], value_tolerance) << name << " sample " << k << " band " << b;
    }
}

std::string MessageOf(const std::string& text)
{
    try {
        ReadCGATSText(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string Origin(const char* text, int line)
{
    return std::string(text) + "\nfile: src\\color_calib\\color_cal, line: " + std::to_string(line);
}

TEST(SplitCGATSLine, EverySeparatorEndsAField)
{
    EXPECT_EQ(SplitCGATSLine("a b\tc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitCGATSLine("a  b "), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitCGATSLine(""), (std::vector<std::string>{""}));
}

TEST(ReadCGATSText, ReadsTheFormsOfTheWriter)
{
    const std::vector<std::vector<double>> spectra = Spectra(3);
    std::vector<std::vector<double>> instrument;
    for (const auto& s : spectra)
        instrument.push_back(InstrumentSpectrum(s));
    struct Case {
        const char* name;
        std::string text;
        const std::vector<std::vector<double>>& expected;
    };
    const std::vector<Case> cases{
        {"single blanks", test_support::cgats_text(spectra), spectra},
        {"tabs", test_support::cgats_text(spectra, test_support::cgats_form::plain, "\t"), spectra},
        {"carriage returns", test_support::cgats_text(spectra, test_support::cgats_form::plain, " ", "\r\n"), spectra},
        {"instrument form", test_support::cgats_text(spectra, test_support::cgats_form::instrument), instrument},
    };
    for (const Case& c : cases)
        ExpectSpectra(ReadCGATSText(c.text), c.expected, c.name);

    // A blank line inside the data is skipped.
    std::string text = test_support::cgats_text(spectra);
    text.insert(text.find("BEGIN_DATA\n") + 11, "\r\n");
    ExpectSpectra(ReadCGATSText(text), spectra, "blank data line");
}

TEST(ReadCGATSText, RefusesBrokenData)
{
    const std::vector<std::vector<double>> spectra = Spectra(2);
    const std::string good = test_support::cgats_text(spectra);
    const std::string bad_cast = boost::bad_lexical_cast().what();
    const std::string invalid = Origin("Invalid CGATS file.", 237);

    std::string double_blank = good;
    const std::size_t last_row = double_blank.rfind("\n2 P2 ");
    double_blank.insert(double_blank.find(' ', last_row + 8), " ");

    std::string short_row = good;
    short_row.insert(short_row.find("BEGIN_DATA\n") + 11, "9 P9 0.5 0.5\n");

    const std::string end_first = "END_DATA\n" + good.substr(0, good.find("END_DATA"));

    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    for (const Case& c : {Case{"double blank among the values", double_blank, bad_cast},
                          Case{"short row", short_row, invalid}, Case{"END_DATA before BEGIN_DATA", end_first, invalid},
                          Case{"no data rows", "CGATS.17\nBEGIN_DATA\nEND_DATA\n", invalid},
                          Case{"no data section", "CGATS.17\n", invalid}})
        EXPECT_EQ(MessageOf(c.text), c.message) << c.name;
}

TEST(ReadCGATS, AnUnreadableFileIsNamed)
{
    test_support::scratch_dir dir;
    try {
        ReadCGATS((dir.path() / "missing.txt").string());
        FAIL() << "no exception";
    } catch (const qxapi::Exception& e) {
        EXPECT_EQ(e.message, Origin("unable to read file", 71));
    }
}

TEST(ReadReferenceFile, UnscramblesInMemory)
{
    const std::vector<std::vector<double>> spectra = Spectra(4);
    test_support::scratch_dir dir;
    const std::string text = test_support::cgats_text(spectra);
    const auto plain = dir.write_file("plain.txt", text);
    const auto scrambled = dir.write_file("scrambled.txt", test_support::scrambled_reference_text(EncryptData(text)));

    for (const auto& path : {plain, scrambled}) {
        const cv::Mat reference = ReadReferenceFile(path.string());
        ASSERT_EQ(reference.rows, 4);
        ASSERT_EQ(reference.cols, 36);
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 36; ++b)
                EXPECT_FLOAT_EQ(reference.at<float>(k, b), static_cast<float>(spectra[k][b]));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "tmpResponse.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(ReadScrambledLines, ReadsSignsDigitsAndLowBits)
{
    test_support::scratch_dir dir;
    const auto path = dir.write_file("bytes.txt", "  65\n-1\n+300 text\nnone\n\t7x\n");
    EXPECT_EQ(ReadScrambledLines(path.string()), (std::vector<unsigned char>{65, 255, 44, 0, 7}));
    EXPECT_TRUE(ReadScrambledLines((dir.path() / "missing").string()).empty());
}

// Little CMS's CGATS parser reads the writer's forms to the same values, and
// ReadCGATSText reads what Little CMS writes.
TEST(CGATSWithLittleCms, BothReadersAgree)
{
    const std::vector<std::vector<double>> spectra = Spectra(3);
    for (const bool instrument : {false, true}) {
        const auto form = instrument ? test_support::cgats_form::instrument : test_support::cgats_form::plain;
        const std::string text = test_support::cgats_text(spectra, form, "\t");
        const std::string unscrambled = DecryptData(EncryptData(text));
        EXPECT_EQ(unscrambled, text);
        cmsHANDLE it8 = cmsIT8LoadFromMem(nullptr, unscrambled.data(), static_cast<cmsUInt32Number>(unscrambled.size()));
        ASSERT_NE(it8, nullptr);
        const std::vector<ReferenceSpectrum> ours = ReadCGATSText(text);
        const int first = instrument ? 2 : 0, count = instrument ? 31 : 36;
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < count; ++v) {
                const double lcms = cmsIT8GetDataRowColDbl(it8, k, v + 2);
                EXPECT_NEAR(lcms, spectra[k][first + v], value_tolerance);
                EXPECT_NEAR(ours[k][first + v], lcms, value_tolerance);
            }
        cmsIT8Free(it8);
    }

    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    cmsIT8SetSheetType(it8, "CGATS.17");
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 38);
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", 3);
    cmsIT8SetDataFormat(it8, 0, "SAMPLE_ID");
    cmsIT8SetDataFormat(it8, 1, "SAMPLE_NAME");
    for (int b = 0; b < 36; ++b)
        cmsIT8SetDataFormat(it8, b + 2, ("SPECTRAL_" + std::to_string(380 + 10 * b)).c_str());
    for (int k = 0; k < 3; ++k) {
        cmsIT8SetDataRowCol(it8, k, 0, std::to_string(k + 1).c_str());
        cmsIT8SetDataRowCol(it8, k, 1, ("P" + std::to_string(k + 1)).c_str());
        for (int b = 0; b < 36; ++b)
            cmsIT8SetDataRowColDbl(it8, k, b + 2, spectra[k][b]);
    }
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsIT8SaveToMem(it8, nullptr, &size));
    std::string saved(size, '\0');
    ASSERT_TRUE(cmsIT8SaveToMem(it8, saved.data(), &size));
    cmsIT8Free(it8);
    saved.resize(saved.find('\0') == std::string::npos ? saved.size() : saved.find('\0'));
    ExpectSpectra(ReadCGATSText(saved), spectra, "written by Little CMS");
}

} // namespace
