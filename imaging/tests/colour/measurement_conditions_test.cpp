// Reading measurement-condition archives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>

#include <qxapi/qxapi_exception.h>

#include "base/config_store.h"
#include "qxapi_test/log_capture.h"
#include "colour/condition_table.h"
#include "colour/measurement_conditions.h"
#include "colour/scramble.h"
#include "test_support/archive_writer.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;
using test_support::matrix_text;
using test_support::scratch_dir;
using test_support::write_zip_archive;
using test_support::zip_entry;

// The default that MeasurementConditionPassword returns when neither the environment nor the
// configuration sets one; no logged line may contain it.
const std::string Password = "kd27wq9m";

// rows × 36 values, distinct per row, band and `tag`.
Matrix TestMatrix(int rows, double tag)
{
    // Row r, band i holds tag + 0.5r − i/64, so m[0][0] equals tag and identifies the matrix; row
    // 1, band 2 of tag 7 is 7.46875. With integer tags every value is a multiple of 1/64, which
    // binary floating point holds exactly.
    Matrix m(rows, MatrixRow(ReconstructionBands));
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < ReconstructionBands; ++i)
            m[r][i] = tag + 0.5 * r - i / 64.0;
    return m;
}

std::string Text(const Matrix& m)
{
    return matrix_text(m);
}

std::string Container(const std::string& text)
{
    // EncryptData wraps the text in a container. The cases show that the reader accepts such a
    // container inside an entry, with or without a zip password.
    const std::vector<unsigned char> c = EncryptData(text);
    return std::string(c.begin(), c.end());
}

// strong_encryption: an archive whose last central-directory entry claims
// strong encryption, a method libzip cannot read; cut_short: the first half
// of an archive.
enum class FileKind { archive, strong_encryption, cut_short, missing, not_zip, empty };

// entries builds the archive's contents and is null when no archive is written. complete is what
// ImportPIData must return, and also whether importFailure stays empty.
struct ArchiveCase {
    const char* label;
    FileKind kind;
    std::function<std::vector<zip_entry>()> entries;
    bool complete;
    // Expected keys and the tag of each key's matrix (its first value).
    std::vector<std::pair<int, double>> keys;
    // The total number of column keys expected, not only those listed in keys.
    std::size_t key_count;
    // The channelCount expected after the import.
    int channels;
    // A text the log must contain, or null; for files that cannot be opened it also ends the
    // failure message.
    const char* logged;
};

// Entry n is col_n.txt, holding a 12-row matrix tagged n that the reader stores under column n −
// 1.
std::vector<zip_entry> ColumnEntries(int count, const std::string& password)
{
    std::vector<zip_entry> entries;
    for (int n = 1; n <= count; ++n)
        entries.push_back({"col_" + std::to_string(n) + ".txt", Text(TestMatrix(12, n)), password});
    return entries;
}

// An entry name that is a plain number gives a column count: the single matrix of "1824" fills
// keys 0 to 1823, and "+2" reads as 2. Other names take their column from the number inside them,
// as m_1_a and m.2.b show. Once the archive opens, the preset key 5 is replaced, even by nothing;
// only files that cannot be opened keep it.
const ArchiveCase ArchiveCases[] = {
    {"one_entry_plain", FileKind::archive, [] { return std::vector<zip_entry>{{"1824", Text(TestMatrix(12, 7)), ""}}; },
     true, {{0, 7}, {1823, 7}}, 1824, 12, nullptr},
    {"one_entry_encrypted", FileKind::archive,
     [] { return std::vector<zip_entry>{{"1824", Text(TestMatrix(12, 7)), Password}}; }, true, {{0, 7}, {1000, 7}}, 1824, 12,
     nullptr},
    {"one_entry_container", FileKind::archive,
     [] { return std::vector<zip_entry>{{"3", Container(Text(TestMatrix(12, 9))), Password}}; }, true, {{0, 9}, {2, 9}}, 3,
     12, nullptr},
    {"one_entry_container_unencrypted", FileKind::archive,
     [] { return std::vector<zip_entry>{{"+2", Container(Text(TestMatrix(6, 4))), ""}}; }, true, {{1, 4}}, 2, 12, nullptr},
    {"per_column", FileKind::archive, [] { return ColumnEntries(3, Password); }, true, {{0, 1}, {1, 2}, {2, 3}}, 3, 12,
     nullptr},
    {"per_column_three_batches", FileKind::archive, [] { return ColumnEntries(45, Password); }, true, {{0, 1}, {44, 45}},
     45, 12, nullptr},
    {"per_column_six_rows", FileKind::archive,
     [] {
         return std::vector<zip_entry>{{"m_1_a", Text(TestMatrix(6, 1)), ""}, {"m.2.b", Text(TestMatrix(6, 2)), ""}};
     },
     true, {{0, 1}, {1, 2}}, 2, 6, nullptr},
    {"wrong_password", FileKind::archive,
     [] { return std::vector<zip_entry>{{"1824", Text(TestMatrix(12, 7)), "not-it"}}; }, false, {}, 0, 12,
     "entry 1824 skipped"},
    {"per_column_one_wrong_password", FileKind::archive,
     [] {
         auto entries = ColumnEntries(3, Password);
         entries[1].password = "not-it";
         return entries;
     },
     false, {{0, 1}, {2, 3}}, 2, 12, "entry col_2.txt skipped"},
    {"per_column_bad_number", FileKind::archive,
     [] {
         auto entries = ColumnEntries(3, "");
         entries[1].data = "1 2 0,5\n";
         return entries;
     },
     false, {{0, 1}, {2, 3}}, 2, 12, "entry col_2.txt skipped: bad lexical cast"},
    {"per_column_name_without_number", FileKind::archive,
     [] {
         auto entries = ColumnEntries(2, "");
         entries[0].name = "readme";
         return entries;
     },
     false, {{1, 2}}, 1, 12, "entry readme skipped"},
    {"per_column_number_out_of_range", FileKind::archive,
     [] {
         auto entries = ColumnEntries(2, "");
         entries[0].name = "col_99999.txt";
         return entries;
     },
     false, {{1, 2}}, 1, 12, "entry col_99999.txt skipped: column number out of range"},
    {"one_entry_short_rows", FileKind::archive,
     [] {
         Matrix m = TestMatrix(12, 7);
         m[3].pop_back();
         return std::vector<zip_entry>{{"1824", Text(m), Password}};
     },
     false, {}, 0, 12, "entry 1824 skipped: matrix of 12 rows (1 not of 36 values)"},
    {"one_entry_column_count_out_of_range", FileKind::archive,
     [] { return std::vector<zip_entry>{{"2000000", Text(TestMatrix(12, 7)), ""}}; }, false, {}, 0, 12,
     "entry 2000000 skipped: column count out of range"},
    {"one_entry_name_not_a_number", FileKind::archive,
     [] { return std::vector<zip_entry>{{"18x", Text(TestMatrix(12, 7)), ""}}; }, false, {}, 0, 12,
     "CPIReconstruction::ImportPIData: bad lexical cast"},
    // libzip 1.7 leaked when it refused this entry itself (seen under asan).
    {"per_column_strong_encryption", FileKind::strong_encryption, [] { return ColumnEntries(2, ""); }, false, {{0, 1}},
     1, 12, "entry col_2.txt skipped: Encryption method not supported"},
    // Logged as "CPIReconstruction::ImportPIData: the archive <path> " and
    // these words.
    {"cut_short", FileKind::cut_short, [] { return ColumnEntries(3, Password); }, false, {{5, 1}}, 1, 12,
     "is damaged (Not a zip archive)"},
    {"not_a_zip", FileKind::not_zip, nullptr, false, {{5, 1}}, 1, 12, "is damaged (Not a zip archive)"},
    {"empty_file", FileKind::empty, nullptr, false, {{5, 1}}, 1, 12, "is damaged (Not a zip archive)"},
    {"missing", FileKind::missing, nullptr, false, {{5, 1}}, 1, 12, "cannot be opened (No such file)"},
};

// The kinds whose archive never opens. For these, the whole failure sentence with the path is
// logged and held in importFailure, and the preset matrices stay.
bool CannotBeOpened(FileKind kind)
{
    return kind == FileKind::cut_short || kind == FileKind::missing || kind == FileKind::not_zip ||
           kind == FileKind::empty;
}

// Sets the general-purpose flags of the last central-directory entry to
// "encrypted, strong encryption".
void MarkLastEntryStronglyEncrypted(const std::filesystem::path& path)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The last central-directory signature marks the last entry.
    const std::size_t entry = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(entry, std::string::npos);
    // The flags field follows the 4-byte signature and the two 2-byte version fields, so it sits
    // at offset 8; the two bytes written are its little-endian value.
    file.seekp(static_cast<std::streamoff>(entry + 8));
    file.write("\x41\x00", 2);
}

void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.label;
}

class ArchiveReading : public ::testing::TestWithParam<ArchiveCase> {};

} // namespace

TEST_P(ArchiveReading, Case)
{
    const ArchiveCase& c = GetParam();
    test_log::Capture log;
    scratch_dir dir;
    const std::filesystem::path path = dir.path() / "M1.DAT";
    // The not_zip, empty and missing kinds have no entries; for missing, no file is written at
    // all.
    if (c.entries)
        write_zip_archive(path, c.entries());
    // The archive is written first, then altered or replaced by kind.
    if (c.kind == FileKind::strong_encryption)
        MarkLastEntryStronglyEncrypted(path);
    else if (c.kind == FileKind::cut_short)
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    else if (c.kind == FileKind::not_zip)
        dir.write_file("M1.DAT", "this is not a ZIP archive, only text\n");
    else if (c.kind == FileKind::empty)
        dir.write_file("M1.DAT", "");

    CPIReconstruction record;
    // Kept when the archive cannot be opened.
    record.SetMatrices({{5, TestMatrix(12, 1)}});
    EXPECT_EQ(record.ImportPIData(path.string()), c.complete);
    const ColumnMatrices& matrices = record.Matrices();
    EXPECT_EQ(matrices.size(), c.key_count);
    for (const auto& [key, tag] : c.keys) {
        ASSERT_TRUE(matrices.count(key)) << key;
        // The reference has as many rows as the loaded matrix, so the 6-row cases compare against
        // 6-row matrices.
        EXPECT_EQ(matrices.at(key), TestMatrix(static_cast<int>(matrices.at(key).size()), tag)) << key;
    }
    EXPECT_EQ(record.channelCount, c.channels);
    if (c.logged) {
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    // importFailure is empty exactly when every entry was read.
    EXPECT_EQ(record.importFailure.empty(), c.complete);
    if (CannotBeOpened(c.kind)) {
        const std::string failure = "the archive " + path.string() + " " + c.logged;
        EXPECT_EQ(record.importFailure, failure);
        EXPECT_TRUE(log.Contains("CPIReconstruction::ImportPIData: " + failure)) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveReading, ::testing::ValuesIn(ArchiveCases),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) { return info.param.label; });

TEST(ArchiveReading, ArchiveFromTheZipTool)
{
    // Skips when the zip command-line tool is not available.
    if (std::system("command -v zip > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "zip is not installed";
    scratch_dir dir;
    dir.write_file("1824", Text(TestMatrix(12, 3)));
    // Makes M5.DAT with the tool's own password encryption and the default password; its one entry
    // is named 1824.
    const std::string command = "cd '" + dir.path().string() + "' && zip -q -P " + Password + " M5.DAT 1824";
    ASSERT_EQ(std::system(command.c_str()), 0);

    CPIReconstruction record;
    // The single entry yields 1824 columns, so the last key is 1823.
    EXPECT_TRUE(record.ImportPIData((dir.path() / "M5.DAT").string()));
    ASSERT_EQ(record.Matrices().size(), 1824u);
    EXPECT_EQ(record.Matrices().at(1823), TestMatrix(12, 3));
}

TEST(ArchivePassword, EnvironmentThenConfigurationThenDefault)
{
    test_log::Capture log;
    scratch_dir dir;
    const std::filesystem::path path = dir.path() / "M1.DAT";
    write_zip_archive(path, {{"4", Text(TestMatrix(12, 2)), "s3cret-pw"}});
    // Unsets the variable for this scope, so only the configuration and the default count.
    test_support::scoped_env no_env("QUORVEX_MC_PASSWORD", nullptr);

    EXPECT_EQ(MeasurementConditionPassword(), Password);
    CPIReconstruction record;
    // The archive's password differs from the default, so the import fails.
    EXPECT_FALSE(record.ImportPIData(path.string()));

    // The configured password takes the place of the default.
    SetConfigString("meascondition_password", "s3cret-pw");
    EXPECT_TRUE(record.ImportPIData(path.string()));
    EXPECT_EQ(record.Matrices().size(), 4u);
    {
        // While set, the environment variable takes precedence over the configuration; the block's
        // end restores the previous state.
        test_support::scoped_env env("QUORVEX_MC_PASSWORD", "another");
        EXPECT_EQ(MeasurementConditionPassword(), "another");
        EXPECT_FALSE(record.ImportPIData(path.string()));
    }
    // No password, whether set or default, may appear in any logged line.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find("another"), std::string::npos) << line;
        EXPECT_EQ(line.find(Password), std::string::npos) << line;
    }
}

TEST(LoadMeasurementConditions, LoadsEveryArchiveAndGoesOnAfterAFailure)
{
    test_log::Capture log;
    scratch_dir dir;
    write_zip_archive(dir.path() / "m2.dat", {{"10", Text(TestMatrix(12, 2)), Password}});
    write_zip_archive(dir.path() / "Bad.DAT", {{"10", Text(TestMatrix(12, 2)), "not-it"}});
    write_zip_archive(dir.path() / "other.DATX", {{"10", Text(TestMatrix(12, 2)), Password}});
    std::filesystem::create_directory(dir.path() / "folder.DAT");
    dir.write_file("broken.DAT", "PK but not really");

    LoadMeasurementConditions(dir.path().string());
    // Names are the upper-cased stems in sorted order. BAD and BROKEN are listed although nothing
    // could be read from them.
    EXPECT_EQ(MeasurementConditionNames(), (std::vector<std::string>{"BAD", "BROKEN", "M2"}));
    EXPECT_EQ(FindMeasurementCondition("M2")->Matrices().size(), 10u);
    EXPECT_TRUE(FindMeasurementCondition("BAD")->Matrices().empty());

    const std::vector<std::string> lines = log.Lines();
    int ok_lines = 0;
    for (const std::string& line : lines)
        ok_lines += line == "...ok" ? 1 : 0;
    // "...ok" follows only the archive that was read completely; the wrong password and the
    // damaged file get none.
    EXPECT_EQ(ok_lines, 1) << "only the archive that was read";
    EXPECT_TRUE(log.Contains("loading measurement condition from " + (dir.path() / "m2.dat").string() + "..."));
    EXPECT_TRUE(log.Contains("entry 10 skipped"));
    EXPECT_TRUE(log.Contains("broken.DAT is damaged (Not a zip archive)"));
}

TEST(LoadMeasurementConditions, MissingDirectoryIsLogged)
{
    test_log::Capture log;
    // A missing directory is logged with its origin and leaves no names, while ListDatFiles on the
    // same path throws.
    LoadMeasurementConditions("/nonexistent/quorvex/data");
    EXPECT_TRUE(MeasurementConditionNames().empty());
    EXPECT_TRUE(log.Contains("ImportPIDataDirectory does not exist.\nfile: src\\measurement_conditions, line: "));
    EXPECT_THROW(ListDatFiles("/nonexistent/quorvex/data"), qxapi::Exception);
}

namespace {

// The tag (first value) of the matrix the named condition holds for column 0.
double TagOf(const std::string& name)
{
    const ConditionUse use = FindMeasurementCondition(name);
    // ConditionUse tests false for an unknown name; -1 marks an absent condition or a missing
    // column 0.
    return use && use->Matrices().count(0) ? use->Matrices().at(0)[0][0] : -1.0;
}

void WriteCondition(const std::filesystem::path& path, double tag)
{
    // One unencrypted entry named 4, so columns 0 to 3 all hold the tagged matrix.
    write_zip_archive(path, {{"4", Text(TestMatrix(12, tag)), ""}});
}

} // namespace

// Of several archives of one condition the first in byte order of the names
// is used, at the start and by a later load alike, whatever order the files
// were made (and listed) in; the log names them all.
TEST(LoadMeasurementConditions, OfSeveralArchivesOfOneConditionTheFirstByNameIsUsedAndAllAreNamed)
{
    // In byte order upper case comes before lower case, so M2.DAT sorts before M2.dat and m2.dat,
    // and its tag 2 wins in both creation orders.
    const std::vector<std::pair<std::string, double>> files = {{"m2.dat", 1}, {"M2.DAT", 2}, {"M2.dat", 3}};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "made in reverse order" : "made in order");
        // The registry is shared across the process, so each pass starts it empty.
        ClearMeasurementConditions();
        test_log::Capture log;
        scratch_dir dir;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const auto& [name, tag] = files[reversed ? files.size() - 1 - k : k];
            WriteCondition(dir.path() / name, tag);
        }
        WriteCondition(dir.path() / "M3.DAT", 4);

        LoadMeasurementConditions(dir.path().string());
        EXPECT_EQ(MeasurementConditionNames(), (std::vector<std::string>{"M2", "M3"}));
        EXPECT_EQ(TagOf("M2"), 2);
        const std::string named = "measurement condition M2 has 3 archives in " + dir.path().string() +
                                  ": M2.DAT, M2.dat, m2.dat; using M2.DAT";
        EXPECT_TRUE(log.Contains(named)) << named;
        // The archives not used are named in the log but not read.
        EXPECT_FALSE(log.Contains("loading measurement condition from " + (dir.path() / "m2.dat").string()))
            << "only the archive used is read";

        WriteCondition(dir.path() / "M2.DAT", 5);
        // A later load by any-case name again picks M2.DAT, now holding tag 5.
        EXPECT_EQ(LoadMeasurementCondition(dir.path().string(), "m2"), Ok);
        EXPECT_EQ(TagOf("M2"), 5);
    }
}

// A load that does not read the whole archive is refused and keeps the
// condition loaded before.
TEST(LoadMeasurementCondition, APartOfAnArchiveKeepsTheConditionLoadedBefore)
{
    test_log::Capture log;
    scratch_dir dir;
    // Three plain per-column entries tagged 1 to 3.
    write_zip_archive(dir.path() / "M2.DAT", ColumnEntries(3, ""));
    ASSERT_EQ(LoadMeasurementCondition(dir.path().string(), "M2"), Ok);
    EXPECT_EQ(FindMeasurementCondition("M2")->Matrices().size(), 3u);

    // Every entry now has tag 20, but col_2 is not a matrix, so the archive reads only in part.
    std::vector<zip_entry> partial = ColumnEntries(3, "");
    for (zip_entry& entry : partial)
        entry.data = Text(TestMatrix(12, 20));
    partial[1].data = "1 2 0,5\n";
    write_zip_archive(dir.path() / "M2.DAT", partial);
    EXPECT_EQ(LoadMeasurementCondition(dir.path().string(), "M2"), FileFormatError);
    EXPECT_TRUE(log.Contains("entry col_2.txt skipped"));
    // The refused load keeps all three earlier columns with their tag 1.
    EXPECT_EQ(FindMeasurementCondition("M2")->Matrices().size(), 3u);
    EXPECT_EQ(TagOf("M2"), 1) << "the condition loaded before";

    const struct {
        const char* name;
        std::string directory;
        int expected;
    } refusals[] = {{"", dir.path().string(), InvalidParameter},
                    {"M9", dir.path().string(), FileNotFound},
                    {"M2", (dir.path() / "missing").string(), FileNotFound}};
    for (const auto& c : refusals)
        EXPECT_EQ(LoadMeasurementCondition(c.directory, c.name), c.expected) << c.name << " in " << c.directory;
}
