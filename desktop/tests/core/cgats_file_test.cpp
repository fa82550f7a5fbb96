/*
 * Tests reading CGATS text files into CGATSFile, with its keywords, field names and stored data
 * rows. It also tests showing a file through CGATSTable as the labelled grid a window draws. The
 * cases cover the NUMBER_OF_FIELDS and NUMBER_OF_SETS counts in either order, tab versus blank
 * separation, and damaged or oversized tables refused with non-fatal VistaroException messages.
 * They also measure the peak memory of reading and showing large files inside a child process. The
 * last tests check the pairing of a label image with a data image and the 36-row text table built
 * from measurement records.
 */
#include "core/cgats_file.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <test_support/cgats_file.h>
#include <test_support/scratch_dir.h>
#include <vistaro_test/peak_memory.h>

#include "core/exceptions.h"
#include "core/region_measurement.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The data rows as stored.
Rows RowsOf(const vistaro::CGATSFile& file)
{
    // Each stored row keeps its own cell count, so short rows stay short here, unlike in ShownOf.
    Rows rows(file.RowCount());
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < file.CellCount(row); ++column)
            rows[row].emplace_back(file.Cell(row, column));
    return rows;
}

// A table as a window shows it.
struct Shown {
    std::vector<std::string> labels;
    Rows cells;
};

Shown ShownOf(const vistaro::CGATSFile& file)
{
    const vistaro::CGATSTable table(file);
    // Every shown row has ColumnCount cells; the damaged-table cases show short rows padded with
    // empty strings.
    Shown shown{std::vector<std::string>(table.ColumnCount()), Rows(table.RowCount())};
    for (std::size_t column = 0; column < table.ColumnCount(); ++column)
        shown.labels[column] = table.Label(column);
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        for (std::size_t column = 0; column < table.ColumnCount(); ++column)
            shown.cells[row].emplace_back(table.Cell(row, column));
    return shown;
}

vistaro::CGATSFile ReadText(const std::string& text)
{
    test_support::scratch_dir folder;
    vistaro::CGATSFile file;
    // The file is written into a fresh scratch folder and read by path.
    file.Read(folder.write_file("chart.txt", text).string());
    return file;
}

TEST(CGATSFile, ReferenceFileOfTheChartGenerator)
{
    const std::vector<std::vector<double>> spectra(3, std::vector<double>(36, 0.5));
    const vistaro::CGATSFile file = ReadText(test_support::cgats_text(spectra, test_support::cgats_form::plain, "\t"));
    ASSERT_EQ(file.RowCount(), 3u);
    // There are 38 field names for the 36 spectral values per sample, SAMPLE_ID first, and the
    // shown labels must equal them.
    ASSERT_EQ(file.fieldNames.size(), 38u);
    EXPECT_EQ(file.fieldNames[0], "SAMPLE_ID");
    const Shown table = ShownOf(file);
    EXPECT_EQ(table.labels, file.fieldNames);
    ASSERT_EQ(table.cells.size(), 3u);
    EXPECT_EQ(table.cells[2].size(), 38u);
    EXPECT_EQ(table.cells[2][0], file.Cell(2, 0));
}

TEST(CGATSFile, StatesCountsAndDamagedTables)
{
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> keywords;
        std::vector<std::string> labels;
        Rows cells;
    };
    const std::string format = "BEGIN_DATA_FORMAT\nID\tVALUE\nEND_DATA_FORMAT\n";
    // The count keywords are never stored among the keywords, and a keyword line with a single
    // field stores nothing. For a repeated keyword the later line's second field wins. CRLF
    // endings read like LF, and short rows and missing names are padded with empty strings. Data
    // met before both counts are known, data with no rows, and a file that switches state out of
    // order all show no table.
    const Case cases[] = {
        {"normal", "ORIGINATOR\tlab\nNUMBER_OF_FIELDS\t2\n" + format + "NUMBER_OF_SETS\t2\nBEGIN_DATA\n1\t0.5\n2\t0.75\nEND_DATA\n",
         {{"ORIGINATOR", "lab"}}, {"ID", "VALUE"}, {{"1", "0.5"}, {"2", "0.75"}}},
        {"data before the counts", "BEGIN_DATA\n1\t0.5\nNUMBER_OF_SETS\t2\nNUMBER_OF_FIELDS\t2\n2\t0.75\nEND_DATA\n", {}, {}, {}},
        {"keyword line of one field", "CGATS.17\nDESCRIPTOR\tchart\n", {{"DESCRIPTOR", "chart"}}, {}, {}},
        {"later keyword wins", "A\t1\nA\t2\t3\n", {{"A", "2"}}, {}, {}},
        {"crlf", "NUMBER_OF_FIELDS\t2\r\nBEGIN_DATA_FORMAT\r\nID\tVALUE\r\nEND_DATA_FORMAT\r\nNUMBER_OF_SETS\t1\r\nBEGIN_DATA\r\n1\t0.5\r\nEND_DATA\r\n",
         {}, {"ID", "VALUE"}, {{"1", "0.5"}}},
        {"short rows and missing names", "NUMBER_OF_FIELDS\t3\nBEGIN_DATA_FORMAT\nID\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t2\nBEGIN_DATA\n1\t2\t3\n4\nEND_DATA\n",
         {}, {"ID", "", ""}, {{"1", "2", "3"}, {"4", "", ""}}},
        {"no data row", "NUMBER_OF_FIELDS\t2\n" + format + "NUMBER_OF_SETS\t5\nBEGIN_DATA\nEND_DATA\n", {}, {}, {}},
        {"switch from the wrong state", "END_DATA\nNUMBER_OF_FIELDS\t1\nNUMBER_OF_SETS\t1\nBEGIN_DATA\n1\nA\tb\n", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const vistaro::CGATSFile file = ReadText(c.text);
        EXPECT_EQ(file.keywords, c.keywords) << c.name;
        const Shown table = ShownOf(file);
        EXPECT_EQ(table.labels, c.labels) << c.name;
        EXPECT_EQ(table.cells, c.cells) << c.name;
    }
}

// The text of the non-fatal VistaroException that read throws, without its
// origin lines.
template <typename F>
std::string RefusalOf(F read)
{
    // Returns the first line of the thrown message, or adds a failure and returns an empty string
    // if read throws nothing.
    try {
        read();
    } catch (const vistaro::VistaroException& error) {
        EXPECT_FALSE(error.fatal) << error.message;
        return error.message.substr(0, error.message.find('\n'));
    }
    ADD_FAILURE() << "no VistaroException";
    return {};
}

TEST(CGATSFile, FieldNamesCountTheSameBeforeAndAfterNUMBER_OF_FIELDS)
{
    struct Case {
        const char* names;
        int count;
        std::string rows;
        std::vector<std::string> fieldNames; // none: refused
        Rows cells;
    };
    const std::vector<std::string> refused;
    // Empty names past the count are dropped, and non-empty names past it are refused. Empty names
    // inside the count are kept, and fewer names than the count stand as given. Stored rows are
    // not padded: with names ID and VALUE, a count of 3 and the row "1", the row stays {"1"}.
    const Case cases[] = {
        {"ID\tVALUE\t", 2, "1\t0.5\t\n", {"ID", "VALUE"}, {{"1", "0.5"}}},
        {"ID\tVALUE\t\t\t", 2, "1\t0.5\n", {"ID", "VALUE"}, {{"1", "0.5"}}},
        {"ID\tVALUE\t\t\t", 3, "1\t0.5\t\t\n", {"ID", "VALUE", ""}, {{"1", "0.5", ""}}},
        {"ID\t\tVALUE\t", 3, "1\t\t0.5\n", {"ID", "", "VALUE"}, {{"1", "", "0.5"}}},
        {"ID\tVALUE", 3, "1\n", {"ID", "VALUE"}, {{"1"}}},
        {"ID\tVALUE\tEXTRA", 2, "1\t0.5\n", refused, {}},
        {"ID\tVALUE\t\tEXTRA\t", 3, "1\t0.5\n", refused, {}},
        // NUMBER_OF_FIELDS 0 gives no count: the names stand, no row is read.
        {"ID\tVALUE\t", 0, "1\t0.5\n", {"ID", "VALUE", ""}, {}},
    };
    for (const Case& c : cases) {
        const std::string count = "NUMBER_OF_FIELDS\t" + std::to_string(c.count) + "\n";
        const std::string format = "BEGIN_DATA_FORMAT\n" + std::string(c.names) + "\nEND_DATA_FORMAT\n";
        const std::string data = "NUMBER_OF_SETS\t1\nBEGIN_DATA\n" + c.rows + "END_DATA\n";
        // Each case is read with the count line both before and after the data format, and the two
        // orders must agree.
        for (const std::string& text : {count + format + data, format + count + data}) {
            if (c.fieldNames.empty()) {
                EXPECT_NE(RefusalOf([&] { ReadText(text); }), "") << text;
                continue;
            }
            vistaro::CGATSFile file;
            try {
                // A throw here is a failure, because this case expects the file to be accepted.
                file = ReadText(text);
            } catch (const vistaro::VistaroException& error) {
                ADD_FAILURE() << text << "\n" << error.message;
                continue;
            }
            EXPECT_EQ(file.fieldNames, c.fieldNames) << text;
            EXPECT_EQ(RowsOf(file), c.cells) << text;
        }
    }
}

vistaro::CGATSFile ReadData(const std::string& name)
{
    vistaro::CGATSFile file;
    // Data files are found under the folder the CGATS_TEST_DATA macro names.
    file.Read(std::string(CGATS_TEST_DATA) + "/" + name);
    return file;
}

TEST(CGATSFile, BlankSeparatedFieldsAndQuotedStrings)
{
    const vistaro::CGATSFile file = ReadData("blank_separated.txt");
    // Without tabs, fields split at blanks. Keyword values keep their quotes, and DESCRIPTOR keeps
    // its double blank. A quoted cell keeps its doubled inner quotes as written.
    EXPECT_EQ(file.keywords, (std::map<std::string, std::string>{{"ORIGINATOR", "\"Chart Maker 2\""},
                                                                  {"DESCRIPTOR", "Some  text"},
                                                                  {"CREATED", "2026-10-21"}}));
    const Shown table = ShownOf(file);
    EXPECT_EQ(table.labels, (std::vector<std::string>{"SAMPLE_ID", "SAMPLE_NAME", "RGB_R"}));
    EXPECT_EQ(table.cells, (Rows{{"1", "\"dark \"\"A\"\" grey\"", "0.05"}, {"2", "\"light grey\"", "0.95"}}));

    // Tab-separated lines keep their blanks; empty fields past the count at
    // a line's end are dropped.
    EXPECT_EQ(ShownOf(ReadData("trailing_tabs.txt")).cells, (Rows{{"1", "0.5"}, {"2", "0.75"}}));
    // A tab-separated keyword line keeps the blanks inside its value.
    EXPECT_EQ(ReadText("A\tx  y\n").keywords, (std::map<std::string, std::string>{{"A", "x  y"}}));
}

TEST(CGATSFile, AFileWithTabsSplitsEveryLineAtTabsOnly)
{
    // Blanks inside values, quoted or not, and a header line without a tab
    // that stores nothing.
    const vistaro::CGATSFile file = ReadData("one_column_tabs.txt");
    EXPECT_EQ(file.keywords, (std::map<std::string, std::string>{{"ORIGINATOR", "Chart Maker 2"}}));
    const Shown table = ShownOf(file);
    EXPECT_EQ(table.labels, (std::vector<std::string>{"SAMPLE_NAME"}));
    EXPECT_EQ(table.cells, (Rows{{"Patch 1"}, {"\"Patch  2\""}}));
}

TEST(CGATSFile, TablesBeyondTheirCountsAreRefused)
{
    struct Case {
        const char* file;
        const char* message;
    };
    // Each message names the count that was exceeded. For too_many_cells it is the product of the
    // two counts against the 2000000-cell limit.
    const Case cases[] = {
        {"too_wide.txt", "data row 1 has 19 fields, more than NUMBER_OF_FIELDS 2"},
        {"too_many_rows.txt", "more data rows than NUMBER_OF_SETS 1"},
        {"too_many_cells.txt", "NUMBER_OF_SETS 100000 times NUMBER_OF_FIELDS 10000 is more than 2000000 cells"},
        {"fields_lowered.txt", "a data row has more fields than NUMBER_OF_FIELDS 1"},
        {"format_too_wide.txt", "the data format has 3 fields, more than NUMBER_OF_FIELDS 2"},
        {"format_lowered.txt", "the data format has more fields than NUMBER_OF_FIELDS 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf([&] { ReadData(c.file); }), c.message) << c.file;
    // Field names before NUMBER_OF_FIELDS: at most MaxFields of them.
    std::string names;
    // i runs from 0 to MaxFields inclusive, giving 10001 names, one more than the limit, with no
    // NUMBER_OF_FIELDS line to bound them.
    for (int i = 0; i <= vistaro::CGATSFile::MaxFields; ++i)
        names += "F\t";
    EXPECT_EQ(RefusalOf([&] { ReadText("BEGIN_DATA_FORMAT\n" + names + "\nEND_DATA_FORMAT\n"); }),
              "the data format has 10001 fields, more than 10000");

    // Distinct keywords: at most MaxKeywords of them; a repeated one replaces its value.
    std::string header;
    for (std::size_t i = 0; i < vistaro::CGATSFile::MaxKeywords; ++i)
        header += "K" + std::to_string(i) + "\tv\n";
    // Exactly MaxKeywords distinct names are accepted, and repeating K0 only replaces its value.
    // One new name, K, goes over the limit.
    EXPECT_EQ(ReadText(header + "K0\tw\n").keywords.size(), vistaro::CGATSFile::MaxKeywords);
    EXPECT_EQ(RefusalOf([&] { ReadText(header + "K\tw\n"); }), "more than 10000 keywords");

    // A table made without a file is as wide as NUMBER_OF_FIELDS, at most MaxFields.
    vistaro::CGATSFile wide;
    // Each row added without a read has MaxFields + 5 cells. The shown width is still capped at
    // MaxFields, and setting numberOfFields to 3 narrows it to the first three cells.
    const std::vector<std::string_view> row(vistaro::CGATSFile::MaxFields + 5, "x");
    wide.AddRow(row);
    wide.AddRow(row);
    EXPECT_EQ(ShownOf(wide).labels.size(), static_cast<std::size_t>(vistaro::CGATSFile::MaxFields));
    wide.numberOfFields = 3;
    EXPECT_EQ(ShownOf(wide).cells, Rows(2, {"x", "x", "x"}));
}

using vistaro_test::PeakGrowthInChild;
using vistaro_test::PeakPerFileByte;

// What showing a table takes besides the window: the table read from the
// file's storage, every label and cell fetched as the grid draws it.
std::size_t ShowAll(vistaro::CGATSFile file)
{
    const vistaro::CGATSTable table(std::move(file));
    std::size_t bytes = 0;
    for (std::size_t column = 0; column < table.ColumnCount(); ++column)
        bytes += std::string(table.Label(column)).size();
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        for (std::size_t column = 0; column < table.ColumnCount(); ++column)
            bytes += std::string(table.Cell(row, column)).size();
    return bytes;
}

TEST(CGATSFile, LinesOfTabsTakeNoMemoryBeyondTheirCounts)
{
    // A header line, the data format and a data row, each followed by 512 KiB
    // of tabs: every line split in full took 32 bytes per tab.
    const std::string tabs(std::size_t{512} << 10, '\t');
    const std::string text = "NUMBER_OF_FIELDS\t2\nA\tb" + tabs + "\nBEGIN_DATA_FORMAT\nID\tVALUE" + tabs +
                             "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t1\nBEGIN_DATA\n1\t0.5" + tabs + "\nEND_DATA\n";
    test_support::scratch_dir folder;
    const std::string path = folder.write_file("tabs.txt", text).string();

    const long long growth = PeakGrowthInChild([&] {
        vistaro::CGATSFile file;
        file.Read(path);
        ShowAll(std::move(file));
    });
    // A negative result means the child's peak could not be measured.
    ASSERT_GE(growth, 0);
    // The bound is PeakPerFileByte bytes per byte of file, so memory must grow with the file size,
    // not with the number of tabs split.
    EXPECT_LE(growth, PeakPerFileByte * static_cast<long long>(text.size())) << text.size() << " bytes of file";

    vistaro::CGATSFile file;
    file.Read(path);
    // The trailing tabs are dropped: the keyword, the two names and the one row read as if the
    // tabs were absent.
    EXPECT_EQ(file.keywords, (std::map<std::string, std::string>{{"A", "b"}}));
    EXPECT_EQ(file.fieldNames, (std::vector<std::string>{"ID", "VALUE"}));
    EXPECT_EQ(RowsOf(file), (Rows{{"1", "0.5"}}));
}

TEST(CGATSFile, TheMostCellsTheCountsAllowTakeASmallMultipleOfTheirFile)
{
    // MaxCells cells of no text or one byte, each cell a byte or two of the
    // file, read and then shown: a std::string per cell took 32 bytes and
    // more, in the reader and again in the table shown.
    constexpr int fields = 20;
    // The later check that the shown bytes equal cell.size() × MaxCells relies on fields × sets
    // being exactly MaxCells.
    constexpr int sets = static_cast<int>(vistaro::CGATSFile::MaxCells / fields);
    for (const std::string cell : {"", "7"}) {
        const std::string text = test_support::cgats_cells_text(fields, sets, cell);
        test_support::scratch_dir folder;
        const std::string path = folder.write_file("cells.txt", text).string();

        const long long growth = PeakGrowthInChild([&] {
            vistaro::CGATSFile file;
            file.Read(path);
            const std::size_t last = sets - 1;
            // The last row must be full and end with the expected cell, which proves the whole
            // table was read.
            if (file.RowCount() != sets || file.CellCount(last) != fields || file.Cell(last, fields - 1) != cell)
                throw std::runtime_error("table not read");
            // For the empty cell the shown total is 0, and for "7" it is MaxCells bytes.
            if (ShowAll(std::move(file)) != cell.size() * vistaro::CGATSFile::MaxCells)
                throw std::runtime_error("table not shown");
        });
        ASSERT_GE(growth, 0) << "cell \"" << cell << "\"";
        EXPECT_LE(growth, PeakPerFileByte * static_cast<long long>(text.size()))
            << "cell \"" << cell << "\": " << text.size() << " bytes of file";
    }
}

TEST(CGATSFile, BadCountsAndMissingFiles)
{
    // Counts that are not numbers, or are too large for the count type, surface as
    // boost::bad_lexical_cast rather than VistaroException.
    EXPECT_THROW(ReadText("NUMBER_OF_SETS\tmany\n"), boost::bad_lexical_cast);
    EXPECT_THROW(ReadText("NUMBER_OF_FIELDS\t99999999999\n"), boost::bad_lexical_cast);
    // Each of these gives a non-fatal VistaroException: more than 100000 sets, a negative count, a
    // count line without a value, or more than MaxFields fields.
    for (const char* text : {"NUMBER_OF_SETS\t100001\n", "NUMBER_OF_SETS\t-1\n", "NUMBER_OF_FIELDS\n",
                             "NUMBER_OF_FIELDS\t10001\n"}) {
        try {
            ReadText(text);
            ADD_FAILURE() << text;
        } catch (const vistaro::VistaroException& error) {
            EXPECT_FALSE(error.fatal) << text;
        }
    }
    vistaro::CGATSFile file;
    try {
        file.Read("/nonexistent/chart.txt");
        ADD_FAILURE();
    } catch (const vistaro::VistaroException& error) {
        // The message names the path, then the source file on the next line.
        EXPECT_EQ(error.message.rfind("can't open /nonexistent/chart.txt\nfile: ", 0), 0u) << error.message;
        EXPECT_FALSE(error.fatal);
    }
}

TEST(MeasurementTable, RegionImagePairs)
{
    using vistaro::RegionImagesCheck;
    // The RegionImage fields, as the cases vary them, are the query's success, the image type, the
    // sample format, the width and the height.
    const vistaro::RegionImage label{true, ImageTypeRGB, SampleFormatU8, 40, 30};
    const vistaro::RegionImage data{true, ImageTypeMultichannel, SampleFormatFloat, 40, 30};
    struct Case {
        const char* name;
        vistaro::RegionImage label, data;
        RegionImagesCheck check;
    };
    // Usable needs an 8-bit RGB label image and a multichannel float data image of equal size. A
    // size mismatch between such images gives DifferentSize. Other mismatches, and a failed query,
    // give Unusable.
    const Case cases[] = {
        {"usable", label, data, RegionImagesCheck::Usable},
        {"other width", label, {true, ImageTypeMultichannel, SampleFormatFloat, 41, 30},
         RegionImagesCheck::DifferentSize},
        {"other height", label, {true, ImageTypeMultichannel, SampleFormatFloat, 40, 29},
         RegionImagesCheck::DifferentSize},
        {"same multichannel image twice", data, data, RegionImagesCheck::Unusable},
        {"16-bit label image", {true, ImageTypeRGB, SampleFormatU16, 40, 30}, data, RegionImagesCheck::Unusable},
        {"spectral RGB data image", label, {true, ImageTypeSpectralRGB, SampleFormatU8, 40, 30},
         RegionImagesCheck::Unusable},
        {"failed query", {false, ImageTypeRGB, SampleFormatU8, 40, 30}, data, RegionImagesCheck::Unusable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vistaro::CheckRegionImages(c.label, c.data), c.check) << c.name;
}

TEST(MeasurementTable, ThirtySixRowsOneColumnPerRecord)
{
    // The records start zeroed. Each has 36 bands, and the table gets one row per band and one
    // column per record.
    LabeledComponentResult records[2] = {};
    for (int band = 0; band < 36; ++band) {
        records[0].spectrum[band] = 0.1f * float(band);
        records[1].spectrum[band] = -1.0f / 3.0f;
    }
    records[1].spectrum[5] = std::numeric_limits<float>::quiet_NaN();
    records[1].spectrum[6] = -std::numeric_limits<float>::infinity();
    const vistaro::TextTable table = vistaro::MeasurementResultTable(records, 2);
    ASSERT_EQ(table.cells.size(), 36u);
    EXPECT_EQ(table.labels.size(), 2u);
    // Cells carry nine significant digits, so 0.1f prints as 0.100000001 and −1/3f as
    // −0.333333343. NaN prints as nan, negative infinity as −inf and zero as 0.
    EXPECT_EQ(table.cells[1], (std::vector<std::string>{"0.100000001", "-0.333333343"}));
    EXPECT_EQ(table.cells[5][1], "nan");
    EXPECT_EQ(table.cells[6][1], "-inf");
    EXPECT_EQ(table.cells[0][0], "0");

    // With no records there are still 36 rows, all empty, and no labels.
    const vistaro::TextTable none = vistaro::MeasurementResultTable(nullptr, 0);
    EXPECT_EQ(none.cells.size(), 36u);
    EXPECT_TRUE(none.labels.empty());
    EXPECT_TRUE(none.cells[0].empty());
}

} // namespace
