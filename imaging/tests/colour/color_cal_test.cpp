// Reading the reference spectra of a colour chart: plain, instrument and
// scrambled CGATS files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sstream>

#include <lcms2.h>
#include <zip.h>

#include <qxapi/qxapi_colorimetry.h>
#include <qxapi/qxapi_exception.h>

#include "base/matrix_text.h"
#include "colour/color_calib/color_cal.h"
#include "colour/colorimetry.h"
#include "colour/scramble.h"
#include "store/image_store.h"
#include "test_support/cgats_file.h"
#include "test_support/colour_chart_scene.h"
#include "test_support/raster_mat.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;

constexpr double value_tolerance = 1e-9; // "%.10g" text of values below 1

// Smooth, distinct spectra: sample k, band b.
std::vector<std::vector<double>> Spectra(int count)
{
    // Each sample has 36 bands. The sine's phase moves by 0.9 per sample and the scale by 0.02, so
    // samples differ from one another. Every value lies between 0.05 and 0.05 + 0.9 × (0.3 +
    // 0.02k), which stays below 1 for the counts used here (k = 3 gives 0.374).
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
    // Only bands 2 to 32 of the input are used, the 31 values of the instrument form. out holds
    // s[2] twice, then s[2] to s[32], then s[32] three more times: 2 + 31 + 3 = 36 values.
    std::vector<double> out{s[2], s[2]};
    out.insert(out.end(), s.begin() + 2, s.begin() + 33);
    out.insert(out.end(), 3, s[32]);
    return out;
}

void ExpectSpectra(const std::vector<ReferenceSpectrum>& got, const std::vector<std::vector<double>>& want,
                   const std::string& name)
{
    // Asserting the sample count and each sample's size stops the check before it indexes past an
    // end.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k].size(), 36u) << name;
        for (std::size_t b = 0; b < 36; ++b)
            EXPECT_NEAR(got[k][b], want[k][b], value_tolerance) << name << " sample " << k << " band " << b;
    }
}

std::string Origin(const char* text, int line)
{
    // Builds the full expected message: the text, a newline, and the source place with the given
    // line, written with backslashes.
    return std::string(text) + "\nfile: src\\color_calib\\color_cal, line: " + std::to_string(line);
}

// A run of blanks and tabs is one separator; blanks around the fields end
// nothing.
TEST(SplitCGATSLine, RunsOfBlanksAndTabsSeparateAsOne)
{
    using Fields = std::vector<std::string>;
    EXPECT_EQ(SplitCGATSLine("a b\tc"), (Fields{"a", "b", "c"}));
    EXPECT_EQ(SplitCGATSLine("a  b\t \tc "), (Fields{"a", "b", "c"}));
    EXPECT_EQ(SplitCGATSLine(" \t a\t"), (Fields{"a"}));
    // Empty text and text of blanks alone both give no fields.
    EXPECT_EQ(SplitCGATSLine(""), Fields{});
    EXPECT_EQ(SplitCGATSLine(" \t "), Fields{});
}

// Each line of `text` with `indent` before it.
std::string Indented(const std::string& text, const std::string& indent)
{
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        // A piece ends after its newline. When none is left, find gives npos and the min turns it
        // into size - 1, so the rest of the text becomes the last piece: "a\nb" splits into "a\n"
        // and "b", each with indent put before it.
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        out += indent + text.substr(start, end - start);
        start = end;
    }
    return out;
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
        // expected is a reference; spectra and instrument outlive cases, so every reference stays
        // valid through the loop.
        const std::vector<std::vector<double>>& expected;
    };
    const std::vector<Case> cases{
        {"single blanks", test_support::cgats_text(spectra), spectra},
        {"tabs", test_support::cgats_text(spectra, test_support::cgats_form::plain, "\t"), spectra},
        {"carriage returns", test_support::cgats_text(spectra, test_support::cgats_form::plain, " ", "\r\n"), spectra},
        {"instrument form", test_support::cgats_text(spectra, test_support::cgats_form::instrument), instrument},
        // Aligned columns: runs of blanks between the fields and at the rows'
        // ends, blanks before the first field.
        {"aligned columns",
         Indented(test_support::cgats_text(spectra, test_support::cgats_form::plain, "    ", "  \n"), "  "), spectra},
        {"a blank at every row's end", test_support::cgats_text(spectra, test_support::cgats_form::plain, " ", " \r\n"),
         spectra},
        {"tabs and blanks", test_support::cgats_text(spectra, test_support::cgats_form::instrument, "\t  ", "\t\n"),
         instrument},
    };
    for (const Case& c : cases)
        ExpectSpectra(ReadCGATSText(c.text), c.expected, c.name);

    // Empty lines and lines of blanks inside the data are skipped.
    std::string text = test_support::cgats_text(spectra);
    // "BEGIN_DATA\n" is 11 characters long, so the empty and blank lines go right after it, before
    // the first data row.
    text.insert(text.find("BEGIN_DATA\n") + 11, "\r\n \t \r\n");
    ExpectSpectra(ReadCGATSText(text), spectra, "blank data line");
}

// A broken data row is named: the file when known, the line, the data row,
// the field with its wavelength and the value.
TEST(ReadCGATSText, RefusesBrokenDataNamingTheRowTheFieldAndTheValue)
{
    const std::vector<std::vector<double>> spectra = Spectra(2);
    const std::string good = test_support::cgats_text(spectra);
    const std::string invalid = Origin("Invalid CGATS file.", 237);

    std::string short_row = good;
    short_row.insert(short_row.find("BEGIN_DATA\n") + 11, "9 P9 0.5 0.5\n");

    // END_DATA is put before the whole text, so it comes ahead of BEGIN_DATA.
    const std::string end_first = "END_DATA\n" + good.substr(0, good.find("END_DATA"));

    // Lines 1 to 8 are the header; the data rows are lines 9 and 10.
    struct Case {
        const char* name;
        std::string text;
        std::string file;
        std::string message; // the start of the message
    };
    // A known file name is quoted as given, blank included, before the line number.
    const std::string place = "reference file /data/ref 1.txt, ";
    // Fields count from 1 with the id and name first, so band b is field b + 3 at 380 + 10b nm:
    // band 4 is field 7 at 420 nm, and band 35 is field 38 at 730 nm. In the missing-value case
    // the row has 37 fields, and field 2, the name "P1", is read as the 380 nm value, so the
    // values are counted back from the row's end.
    for (const Case& c :
         {Case{"text among the values", test_support::with_cgats_value(good, 2, 4, "0.5x"), "/data/ref 1.txt",
               place + "line 10 (data row 2), field 7 (420 nm): \"0.5x\" is not a number\nfile: "},
          // The sample name moves into the values.
          Case{"missing value", test_support::with_cgats_value(good, 1, 0, ""), "/data/ref 1.txt",
               place + "line 9 (data row 1), field 2 (380 nm): \"P1\" is not a number\nfile: "},
          Case{"comma for the point", test_support::with_cgats_value(good, 1, 35, "0,5"), "",
               "line 9 (data row 1), field 38 (730 nm): \"0,5\" is not a number\nfile: "},
          Case{"short row", short_row, "/data/ref 1.txt",
               "Invalid CGATS file. " + place + "line 9 (data row 1) has 4 fields, but 36 values are needed\nfile: "},
          Case{"END_DATA before BEGIN_DATA", end_first, "", invalid},
          Case{"no data rows", "CGATS.17\nBEGIN_DATA\nEND_DATA\n", "", invalid},
          Case{"no data section", "CGATS.17\n", "", invalid}}) {
        std::string message;
        try {
            ReadCGATSText(c.text, c.file);
        } catch (const qxapi::Exception& e) {
            message = e.message;
        }
        // rfind(prefix, 0) == 0 means the message starts with the expected prefix. A call that
        // throws nothing leaves message empty and fails the check.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    }
    // The 31-value form counts its wavelengths from 400 nm.
    std::string instrument = test_support::cgats_text(spectra, test_support::cgats_form::instrument);
    // The last blank of the text lies in the last data row, so " x" glues an x to the front of
    // that row's last value.
    instrument.replace(instrument.rfind(' '), 1, " x");
    std::string message;
    try {
        ReadCGATSText(instrument);
    } catch (const qxapi::Exception& e) {
        message = e.message;
    }
    EXPECT_EQ(message.rfind("line 11 (data row 2), field 33 (700 nm): \"x", 0), 0u) << message;
}

TEST(ReadCGATS, AnUnreadableFileIsNamed)
{
    test_support::scratch_dir dir;
    try {
        // The file does not exist in the fresh scratch directory.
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
    // The scrambled file holds EncryptData's output in the layout that scrambled_reference_text
    // writes.
    const auto scrambled = dir.write_file("scrambled.txt", test_support::scrambled_reference_text(EncryptData(text)));

    for (const auto& path : {plain, scrambled}) {
        // Both files must give the same 4 x 36 matrix of floats.
        const cv::Mat reference = ReadReferenceFile(path.string());
        ASSERT_EQ(reference.rows, 4);
        ASSERT_EQ(reference.cols, 36);
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 36; ++b)
                EXPECT_FLOAT_EQ(reference.at<float>(k, b), static_cast<float>(spectra[k][b]));
    }
    // Reading leaves no file behind: none under this name in the temporary directory, and only the
    // two written files in the scratch directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "tmpResponse.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(ReadScrambledLines, ReadsSignsDigitsAndLowBits)
{
    test_support::scratch_dir dir;
    // Each line gives one byte: leading blanks and a sign are read, then the leading digits, and
    // the low 8 bits are kept. "-1" gives 255, "+300 text" gives 300 - 256 = 44, "none" gives 0
    // and "\t7x" gives 7.
    const auto path = dir.write_file("bytes.txt", "  65\n-1\n+300 text\nnone\n\t7x\n");
    EXPECT_EQ(ReadScrambledLines(path.string()), (std::vector<unsigned char>{65, 255, 44, 0, 7}));
    // An unreadable file gives an empty list; the call must not throw.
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
        // Scrambling and then unscrambling must return the text unchanged, byte for byte.
        const std::string unscrambled = DecryptData(EncryptData(text));
        EXPECT_EQ(unscrambled, text);
        // Little CMS parses the tab-separated text from memory, using its default context.
        cmsHANDLE it8 = cmsIT8LoadFromMem(nullptr, unscrambled.data(), static_cast<cmsUInt32Number>(unscrambled.size()));
        ASSERT_NE(it8, nullptr);
        const std::vector<ReferenceSpectrum> ours = ReadCGATSText(text);
        // In the instrument form the 31 values stand for bands 2 to 32; column v + 2 skips the id
        // and name columns.
        const int first = instrument ? 2 : 0, count = instrument ? 31 : 36;
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < count; ++v) {
                const double lcms = cmsIT8GetDataRowColDbl(it8, k, v + 2);
                EXPECT_NEAR(lcms, spectra[k][first + v], value_tolerance);
                EXPECT_NEAR(ours[k][first + v], lcms, value_tolerance);
            }
        cmsIT8Free(it8);
    }

    // The other direction: Little CMS writes a CGATS.17 sheet with 38 fields (id, name and
    // SPECTRAL_380 to SPECTRAL_730) and 3 sets, and ReadCGATSText reads it back.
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
    // The first call, with no buffer, only reports the size needed; the second call writes into a
    // buffer of that size.
    ASSERT_TRUE(cmsIT8SaveToMem(it8, nullptr, &size));
    std::string saved(size, '\0');
    ASSERT_TRUE(cmsIT8SaveToMem(it8, saved.data(), &size));
    cmsIT8Free(it8);
    // The saved text is cut at the first NUL, so a terminator counted in size never reaches the
    // parser.
    saved.resize(saved.find('\0') == std::string::npos ? saved.size() : saved.find('\0'));
    ExpectSpectra(ReadCGATSText(saved), spectra, "written by Little CMS");
}

// The one entry of a calibration archive: its name and its unscrambled,
// parsed matrix text.
struct ArchiveContent {
    std::string name;
    // encrypted starts true and name starts empty, so an archive that cannot be opened, or that
    // holds other than one entry, fails the checks on name and encryption instead of passing them.
    bool encrypted = true;
    Matrix matrix;
};

ArchiveContent ReadArchive(const std::filesystem::path& path)
{
    ArchiveContent content;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // Only an archive with exactly one entry is read.
    if (archive == nullptr || zip_get_num_entries(archive, 0) != 1) {
        if (archive)
            zip_discard(archive);
        return content;
    }
    zip_stat_t stat;
    zip_stat_index(archive, 0, 0, &stat);
    content.name = stat.name;
    content.encrypted = stat.encryption_method != ZIP_EM_NONE;
    std::vector<unsigned char> bytes(stat.size);
    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    zip_discard(archive);
    // The entry's bytes are unscrambled with DecryptData and then parsed as matrix text.
    content.matrix = ParseMatrixText(DecryptData(bytes));
    return content;
}

// L*a*b* by Little CMS of a spectrum of reflectances, through the library's
// XYZ and its D50 white.
cmsCIELab LabOf(const std::vector<double>& reflectance)
{
    std::vector<float> spectrum;
    for (double r : reflectance)
        spectrum.push_back(static_cast<float>(r) * 255.0f);
    double xyz[3];
    QVEX_SpectrumToXYZ(spectrum.data(), xyz);
    const cmsCIEXYZ white{D50WhitePoint[0], D50WhitePoint[1], D50WhitePoint[2]};
    const cmsCIEXYZ colour{xyz[0], xyz[1], xyz[2]};
    cmsCIELab lab;
    // L*a*b* is computed by Little CMS relative to D50WhitePoint.
    cmsXYZ2Lab(&white, &lab, &colour);
    return lab;
}

std::vector<float> FileValues(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<float> values;
    // Reads whitespace-separated numbers until the end or the first value that fails to parse.
    for (float v; in >> v;)
        values.push_back(v);
    return values;
}

enum class ReferenceForm { plain, instrument, scrambled };

// Each test calls Run once, which builds a scene, writes the reference in the parameter's form and
// runs DoCalib, and then calls CheckScores. Run must come first, because CheckScores reads scene_,
// output_, result_ and log_.
class Calibration : public testing::TestWithParam<ReferenceForm> {
protected:
    void Run(double noise)
    {
        scene_ = test_support::make_colour_chart_scene(noise);
        const auto form = GetParam() == ReferenceForm::instrument ? test_support::cgats_form::instrument
                                                                  : test_support::cgats_form::plain;
        std::string text = test_support::cgats_text(scene_.reflectances, form);
        if (GetParam() == ReferenceForm::scrambled)
            text = test_support::scrambled_reference_text(EncryptData(text));
        const auto reference = dir_.write_file("reference.txt", text);
        output_ = dir_.path() / "out" / "M1.DAT";
        std::filesystem::create_directories(output_.parent_path());
        // These directories under dir_, which profile_ sets as ALLUSERSPROFILE, must exist before
        // DoCalib; CheckScores later expects the grid image in the inner one.
        std::filesystem::create_directories(dir_.path() / "Velmora" / "qxapi");

        const unsigned handle = ImageManager().AddImage(test_support::mat_descriptor(scene_.image));
        std::ostringstream log;
        testing::internal::CaptureStdout();
        // DoCalib gets the image handle, the reference path, the output path and a stream for its
        // messages; its stdout is captured and discarded.
        result_ = DoCalib(handle, reference.string(), output_.string(), log);
        testing::internal::GetCapturedStdout();
        ImageManager().RemoveImage(handle);
        log_ = log.str();
    }

    // Mean and maximum CIEDE2000 by Little CMS between the archive's matrix
    // applied to the exact patch levels and the reference, checked against
    // deltaE.txt and the store's lists.
    void CheckScores(double mean_limit, double max_limit)
    {
        // Well conditioned: the solver drops no singular value.
        cv::Mat levels(24, 12, CV_64F);
        for (int p = 0; p < 24; ++p)
            for (int k = 0; k < 12; ++k)
                levels.at<double>(p, k) = scene_.levels[p][k];
        // SVD returns singular values sorted largest first, so w[0] / w[11] is the condition
        // number of the 24 x 12 level matrix, and it must stay below 100.
        const cv::Mat w = cv::SVD(levels).w;
        EXPECT_LT(w.at<double>(0) / w.at<double>(11), 100.0);
        // DoCalib must return 0 and log nothing.
        ASSERT_EQ(result_, 0) << log_;
        EXPECT_EQ(log_, "");
        const ArchiveContent archive = ReadArchive(output_);
        // The archive's single entry is named after the image width and is not zip-encrypted. Its
        // matrix has 12 rows, one per level, and 36 columns, one per band.
        EXPECT_EQ(archive.name, std::to_string(scene_.image.cols));
        EXPECT_FALSE(archive.encrypted);
        ASSERT_EQ(archive.matrix.size(), 12u);
        ASSERT_EQ(archive.matrix[0].size(), 36u);
        EXPECT_TRUE(std::filesystem::exists(dir_.path() / "Velmora" / "qxapi" / "colorCalibrationGrid.jpg"));

        const std::vector<float> file = FileValues(output_.parent_path() / "deltaE.txt");
        // The store keeps 4 lists of 6 scores, with patch p at lists[p / 6][p % 6]: patch 13 is
        // list 2, entry 1.
        const auto& lists = ImageManager().GetDeltaELists();
        ASSERT_EQ(file.size(), 24u);
        ASSERT_EQ(lists.size(), 4u);
        constexpr double score_tolerance = 1e-3;
        double sum = 0.0, largest = 0.0;
        for (int p = 0; p < 24; ++p) {
            std::vector<double> predicted(36), reference(36);
            for (int b = 0; b < 36; ++b) {
                for (int k = 0; k < 12; ++k)
                    predicted[b] += scene_.levels[p][k] * archive.matrix[k][b];
                // The reference is rounded through float, matching the floats that the reference
                // reader yields.
                reference[b] = static_cast<float>(scene_.reflectances[p][b]);
            }
            cmsCIELab a = LabOf(predicted), b = LabOf(reference);
            const double expected = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
            sum += expected;
            largest = std::max(largest, expected);
            if (max_limit < 0.1) { // noise-free: the library scored the same levels
                EXPECT_NEAR(file[p], expected, score_tolerance) << p;
                EXPECT_NEAR(lists[p / 6].at(p % 6), expected, score_tolerance) << p;
            }
        }
        const double mean = sum / 24.0;
        std::cout << "mean delta E00 " << mean << ", max " << largest << '\n';
        // RecordProperty writes both scores into the test's XML output.
        RecordProperty("mean_delta_e00", std::to_string(mean));
        RecordProperty("max_delta_e00", std::to_string(largest));
        EXPECT_LT(mean, mean_limit);
        EXPECT_LE(largest, max_limit);
    }

    test_support::scratch_dir dir_;
    // profile_ is declared after dir_ because its initializer reads dir_.path(), and members are
    // constructed in declaration order.
    test_support::scoped_env profile_{"ALLUSERSPROFILE", dir_.path().c_str()};
    test_support::colour_chart_scene scene_;
    std::filesystem::path output_;
    // result_ starts at 1, so CheckScores fails if Run never set it.
    int result_ = 1;
    std::string log_;
};

// Noise-free limits of 0.01 for both the mean and the maximum; this also enables the comparison
// with deltaE.txt and the store's lists.
TEST_P(Calibration, NoiseFreeChartIsReproduced)
{
    Run(0.0);
    CheckScores(0.01, 0.01);
}

// With one count of noise, both the mean and the maximum must stay within 0.5.
TEST_P(Calibration, NoiseOfOneCountStaysBelowHalfAUnit)
{
    Run(1.0);
    CheckScores(0.5, 0.5);
}

// Every test runs for plain, instrument and scrambled reference files; the lambda names each
// instantiation after its form.
INSTANTIATE_TEST_SUITE_P(Forms, Calibration,
                         testing::Values(ReferenceForm::plain, ReferenceForm::instrument, ReferenceForm::scrambled),
                         [](const testing::TestParamInfo<ReferenceForm>& info) {
                             return std::string(info.param == ReferenceForm::plain        ? "plain"
                                                : info.param == ReferenceForm::instrument ? "instrument"
                                                                                          : "scrambled");
                         });

} // namespace
