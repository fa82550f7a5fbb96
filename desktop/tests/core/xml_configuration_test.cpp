/*
 * Tests CXMLConfiguration, a string key/value store read from and written to an XML file, and
 * InitConfiguration, which places that file in a settings folder below PROGRAMDATA. Load binds the
 * store to a path and returns the path of a .bak copy when the file could not be read whole; Set,
 * Get and Drop work in memory, while Save, WriteFile and the destructor write. WriteFile reads the
 * file again under a lock the copies of the program share and writes only what this store changed
 * since its last write onto it, and the destructor writes what is still unwritten. Each test works
 * in its own scratch folder.
 */
#include "core/xml_configuration.h"

#include <gtest/gtest.h>

#include <platform/file_lock.h>
#include <test_support/permissions_apply.h>
#include <test_support/scratch_dir.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "core/exceptions.h"
#include "vistaro_test/protocol_lines.h"

namespace {
namespace fs = std::filesystem;
using test_support::scoped_env;
using test_support::scratch_dir;
using vistaro::CXMLConfiguration;

// Reads the bytes unchanged in binary mode so line endings and escapes compare exactly; a file
// that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keys are written in byte order, so "B" (0x42) comes before "a" (0x61), and "a" before "ab"
// before "b"; all five XML special characters in a value are escaped.
TEST(XMLConfiguration, SavesEntriesInByteOrderAndReadsThemBack)
{
    scratch_dir dir;
    const fs::path file = dir.path() / "vistaro.xml";
    {
        CXMLConfiguration store;
        store.Set("b", "x & <y> \"z\" 'w'");
        store.Set("a", "1");
        store.Set("B", "upper");
        store.Set("ab", "");
        store.Save(file);
    }
    EXPECT_EQ(ReadText(file), "<?xml version=\"1.0\"?>\n"
                              "<Configuration>\n"
                              "    <parameter name=\"B\" value=\"upper\"/>\n"
                              "    <parameter name=\"a\" value=\"1\"/>\n"
                              "    <parameter name=\"ab\" value=\"\"/>\n"
                              "    <parameter name=\"b\" value=\"x &amp; &lt;y&gt; &quot;z&quot; &apos;w&apos;\"/>\n"
                              "</Configuration>\n");
    CXMLConfiguration read;
    // An empty path means the file was read whole and no backup was made.
    EXPECT_EQ(read.Load(file), fs::path());
    EXPECT_EQ(read.Get("b", ""), "x & <y> \"z\" 'w'");
    EXPECT_EQ(read.Get("B", ""), "upper");
    // A stored empty value is returned as it is, not replaced by the default.
    EXPECT_EQ(read.Get("ab", "default"), "");
}

TEST(XMLConfiguration, EmptyStoreIsTheRootAlone)
{
    scratch_dir dir;
    CXMLConfiguration store;
    store.Save(dir.path() / "vistaro.xml");
    // With no entries the root is written self-closing.
    EXPECT_EQ(ReadText(dir.path() / "vistaro.xml"), "<?xml version=\"1.0\"?>\n<Configuration/>\n");
}

TEST(XMLConfiguration, GetDoesNotInsertAndTheDestructorSavesToTheLoadedPath)
{
    scratch_dir dir;
    const fs::path file = dir.path() / "vistaro.xml";
    {
        CXMLConfiguration store;
        // A missing file still binds the store to the path, which is where the destructor writes.
        EXPECT_EQ(store.Load(file), fs::path()) << "a missing file reads nothing";
        EXPECT_EQ(store.Get("absent", "fallback"), "fallback");
        store.Set("kept", "1");
        // Set only changes memory; the file appears when the store is destroyed.
        EXPECT_FALSE(fs::exists(file)) << "nothing is written before the end";
    }
    EXPECT_EQ(ReadText(file), "<?xml version=\"1.0\"?>\n<Configuration>\n    <parameter name=\"kept\" value=\"1\"/>\n"
                              "</Configuration>\n");
}

// One file content for Load and what reading it must give.
struct LoadCase {
    const char* name;
    const char* content;
    const char* expected; // name=value pairs read, in key order
    // True when Load must keep a .bak copy and return its path.
    bool damaged;
};

// Probes each key with "\x01" as the default, so a key stored with an empty value still shows,
// e.g. b stored as "" gives "b=;", while an absent key adds nothing.
std::string Entries(const CXMLConfiguration& store, std::initializer_list<const char*> keys)
{
    std::string out;
    for (const char* key : keys)
        if (const std::string value = store.Get(key, "\x01"); value != "\x01")
            out += std::string(key) + "=" + value + ";";
    return out;
}

TEST(XMLConfiguration, LoadTolerance)
{
    // The root's name does not matter and parameters count at any depth, even inside another
    // parameter; one without a name or value is skipped, extra attributes are ignored, a repeated
    // key keeps its later value, and a truncated or empty file is damaged yet keeps the entries
    // read before the damage.
    const LoadCase cases[] = {
        {"nested and another root", "<Settings><group><parameter name=\"a\" value=\"1\"><parameter name=\"b\" "
                                    "value=\"2\"/></parameter></group></Settings>",
         "a=1;b=2;", false},
        {"root itself a parameter", "<parameter name=\"a\" value=\"r\"/>", "a=r;", false},
        {"missing value or name", "<C><parameter name=\"a\"/><parameter value=\"1\"/><parameter name=\"b\" value=\"\" "
                                  "extra=\"x\"/></C>",
         "b=;", false},
        {"later wins", "<C><parameter name=\"a\" value=\"1\"/><parameter name=\"a\" value=\"2\"/></C>", "a=2;", false},
        {"crlf lines", "<?xml version=\"1.0\"?>\r\n<Configuration>\r\n    <parameter name=\"a\" value=\"1\"/>\r\n"
                       "</Configuration>\r\n",
         "a=1;", false},
        {"damaged after the first", "<C><parameter name=\"a\" value=\"1\"/><parameter name=\"b\" value=\"2\"/><par",
         "a=1;b=2;", true},
        {"empty file", "", "", true},
    };
    for (const LoadCase& c : cases) {
        scratch_dir dir;
        const fs::path file = dir.write_file("vistaro.xml", c.content);
        CXMLConfiguration store;
        const fs::path backup = store.Load(file);
        EXPECT_EQ(Entries(store, {"a", "b"}), c.expected) << c.name;
        // Load returns a non-empty path exactly when the file was damaged.
        EXPECT_EQ(!backup.empty(), c.damaged) << c.name;
        if (c.damaged) {
            EXPECT_EQ(backup, dir.path() / "vistaro.xml.bak") << c.name;
            // The backup holds the damaged bytes exactly as they were read.
            EXPECT_EQ(ReadText(backup), c.content) << c.name;
        }
    }
}

TEST(XMLConfiguration, UnwritablePathThrowsAndTheDestructorSwallowsIt)
{
    scratch_dir dir;
    // The parent folder does not exist, so every write here fails with ENOENT.
    const fs::path file = dir.path() / "missing folder" / "vistaro.xml";
    auto store = std::make_unique<CXMLConfiguration>();
    // Loading a missing file binds the store anyway, so Save and the destructor aim at this path.
    store->Load(file);
    try {
        store->Save(file);
        ADD_FAILURE() << "nothing thrown";
    } catch (const vistaro::CGenericException& error) {
        EXPECT_FALSE(error.fatal);
        // Save's error is not fatal and names the path and the system's reason, followed by a
        // source location line.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write configuration to " + file.string() + ": " +
                      std::error_code(ENOENT, std::generic_category()).message() +
                      "\nfile: xmlconfiguration, line: 93");
    }
    // The destructor writes to the same unwritable path and must keep the failure to itself.
    EXPECT_NO_THROW(store.reset());
}

// WriteFile writes what changed since it last wrote, the destructor only
// what it has not written; a failure names the file and the reason.
TEST(XMLConfiguration, WriteFileWritesChangesOnceAndNamesTheReasonOfAFailure)
{
    scratch_dir dir;
    const fs::path file = dir.path() / "vistaro.xml";
    // The exact text of a file that holds only entry a with the given value.
    const auto holding = [](const std::string& value) {
        return "<?xml version=\"1.0\"?>\n<Configuration>\n    <parameter name=\"a\" value=\"" + value +
               "\"/>\n</Configuration>\n";
    };
    {
        CXMLConfiguration store;
        // WriteFile returns an empty string on success and the error text otherwise; a store that
        // read no file has nowhere to write and reports success.
        EXPECT_EQ(store.WriteFile(), "") << "no file read, none to write";
        store.Load(file);
        store.Set("a", "1");
        EXPECT_EQ(store.WriteFile(), "");
        EXPECT_EQ(ReadText(file), holding("1"));
        // Another writer replaces the file; setting a to the value this store already holds is no
        // change, so WriteFile leaves the other's text.
        dir.write_file("vistaro.xml", "written elsewhere");
        store.Set("a", "1");
        EXPECT_EQ(store.WriteFile(), "") << "the same value is no change";
        EXPECT_EQ(ReadText(file), "written elsewhere");
    }
    EXPECT_EQ(ReadText(file), "written elsewhere") << "nothing left for the destructor";
    {
        CXMLConfiguration store;
        store.Load(file);
        store.Set("a", "2");
        EXPECT_EQ(store.WriteFile(), "");
        EXPECT_EQ(ReadText(file), holding("2"));
        // Changed after the last WriteFile, so this value is left for the destructor to write.
        store.Set("a", "3");
    }
    EXPECT_EQ(ReadText(file), holding("3")) << "the destructor writes the change WriteFile has not";

    const fs::path unwritable = dir.path() / "missing folder" / "vistaro.xml";
    CXMLConfiguration store;
    store.Load(unwritable);
    store.Set("a", "1");
    // WriteFile reports the path and reason without the source location line that Save's exception
    // carries.
    EXPECT_EQ(store.WriteFile(), "Unable to write configuration to " + unwritable.string() + ": " +
                                     std::error_code(ENOENT, std::generic_category()).message());

    // A read-only file is kept, whoever runs the program.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    CXMLConfiguration readOnly;
    readOnly.Load(file);
    readOnly.Set("a", "4");
    EXPECT_EQ(readOnly.WriteFile(), "Unable to write configuration to " + file.string() + ": the file is read-only");
    // The read-only file still holds what the second store wrote.
    EXPECT_EQ(ReadText(file), holding("3"));
    // Gives the owner write permission back after the read-only check.
    fs::permissions(file, fs::perms::owner_write, std::filesystem::perm_options::add);
}

TEST(InitConfiguration, CreatesTheFolderBelowProgramDataAndReadsTheFile)
{
    scratch_dir dir;
    // Points PROGRAMDATA at the scratch folder for this scope only.
    scoped_env programData("PROGRAMDATA", dir.path().c_str());
    // The folder exists spelled in capitals, unlike the name written in the other tests.
    fs::create_directories(dir.path() / "VELMORA");
    {
        CXMLConfiguration store;
        vistaro::InitConfiguration(store);
        EXPECT_EQ(store.GetDirectory(), dir.path() / "VELMORA" / "Vistaro") << "the existing folder, whatever its case";
        EXPECT_TRUE(fs::is_directory(store.GetDirectory()));
        // Written by this store's destructor and read back by the second InitConfiguration.
        store.Set("protocol:visible", "1");
    }
    CXMLConfiguration again;
    vistaro::InitConfiguration(again);
    EXPECT_EQ(again.Get("protocol:visible", ""), "1");
}

TEST(InitConfiguration, DamagedFileIsKeptAndAnnounced)
{
    scratch_dir dir;
    scoped_env programData("PROGRAMDATA", dir.path().c_str());
    const fs::path file = dir.write_file("Velmora/Vistaro/vistaro.xml", "<C><parameter name=\"a\" value=\"1\"/><");

    vistaro_test::TakeProtocol(); // only this test's lines
    CXMLConfiguration store;
    vistaro::InitConfiguration(store);
    // The damaged file is announced once in the protocol with the path of its copy, and the
    // entries read before the damage are kept.
    EXPECT_EQ(vistaro_test::TakeProtocol(), "vistaro.xml could not be read whole; the file was kept as " + file.string() + ".bak\n");
    EXPECT_EQ(store.Get("a", ""), "1");
}

// A refused value: the entry goes, the file as it was read is kept as
// <path>.bak once, and the end writes the file without the entry.
TEST(XMLConfiguration, DropKeepsTheFileOnceAndTheEndWritesItWithoutTheEntry)
{
    scratch_dir dir;
    const std::string text = "<Configuration><parameter name=\"m_gammavalue\" value=\"abc\"/>"
                             "<parameter name=\"m_hflip\" value=\"x\"/><parameter name=\"kept\" value=\"1\"/>"
                             "</Configuration>";
    const fs::path file = dir.write_file("vistaro.xml", text);
    // The backup's name is the file's full name with ".bak" appended.
    fs::path backup = file;
    backup += ".bak";
    {
        CXMLConfiguration store;
        EXPECT_EQ(store.Load(file), fs::path());
        // No backup exists until a Drop or a damaged read makes one.
        EXPECT_TRUE(store.BackupPath().empty());
        // Drop removes the entry and returns the backup's path, copying the file as it was read.
        EXPECT_EQ(store.Drop("m_gammavalue"), backup);
        EXPECT_EQ(store.Get("m_gammavalue", "default"), "default");
        EXPECT_EQ(ReadText(backup), text);
        // The file changes on disk, but the second Drop must not copy it again.
        std::ofstream(file) << "changed meanwhile";
        EXPECT_EQ(store.Drop("m_hflip"), backup);
        EXPECT_EQ(ReadText(backup), text) << "kept once";
        EXPECT_EQ(store.BackupPath(), backup);
    }
    // Both dropped entries are gone from what the end writes; the kept one stays.
    EXPECT_EQ(ReadText(file), "<?xml version=\"1.0\"?>\n<Configuration>\n    <parameter name=\"kept\" value=\"1\"/>\n"
                              "</Configuration>\n");

    CXMLConfiguration unbound; // no file read: nothing to keep
    EXPECT_EQ(unbound.Drop("kept"), fs::path());
}

TEST(InitConfiguration, FolderNamedVistaroXmlKeepsTheStoreUnbound)
{
    scratch_dir dir;
    scoped_env programData("PROGRAMDATA", dir.path().c_str());
    // A folder stands where the settings file would be, so the store cannot bind to it.
    fs::create_directories(dir.path() / "Velmora" / "Vistaro" / "vistaro.xml");
    CXMLConfiguration store;
    vistaro::InitConfiguration(store);
    // The store falls back to this fixed directory and keeps no file path.
    EXPECT_EQ(store.GetDirectory(), fs::path("C:\\"));
    EXPECT_TRUE(store.FilePath().empty());
}
// Two copies of the program on one file: each writes what it changed onto
// the file as the other left it.
struct MergeCase {
    const char* name;
    std::function<void(CXMLConfiguration&)> other; // the copy that writes first
    std::function<void(const fs::path&)> meanwhile; // done to the file after it
    std::function<void(CXMLConfiguration&)> last;   // the copy that writes last
    const char* expected;                           // the file's a, b and c
    bool damaged = false;                           // kept as .bak by the last
};

TEST(XMLConfiguration, WriteFileMergesWhatTheRunChangedOntoTheFileAsItIsThen)
{
    // Builders for the steps of a case; nothing is a generic lambda so it serves both as a store
    // step and as a file step.
    const auto set = [](const char* key, const char* value) {
        return [key, value](CXMLConfiguration& store) { store.Set(key, value); };
    };
    const auto drop = [](const char* key) { return [key](CXMLConfiguration& store) { store.Drop(key); }; };
    const auto nothing = [](auto&) {};
    // Each case starts from a=1, b=1, c=bad: other writes first, then meanwhile acts on the file,
    // then last writes. For instance, in the case where a is set back, other writes a=2; last sets
    // a to 1, the value it read, which is no change, so the file keeps a=2. In the damaged case,
    // last keeps the damaged file as .bak and writes every entry it holds: a=1 as it read it, b=2
    // and c=bad.
    const MergeCase cases[] = {
        {"each keeps the other's change", set("a", "2"), nothing, set("b", "2"), "a=2;b=2;c=bad;"},
        {"a value set back as it was read is no change", set("a", "2"), nothing, set("a", "1"), "a=2;b=1;c=bad;"},
        {"both change one key: the last wins", set("a", "2"), nothing, set("a", "3"), "a=3;b=1;c=bad;"},
        {"a refused value goes", nothing, nothing, drop("c"), "a=1;b=1;"},
        {"a refused value the other replaced stays", set("c", "5"), nothing, drop("c"), "a=1;b=1;c=5;"},
        {"what the other dropped stays gone", drop("c"), nothing, set("a", "2"), "a=2;b=1;"},
        {"a file removed meanwhile gets the changes alone", nothing,
         [](const fs::path& file) { fs::remove(file); }, set("b", "2"), "b=2;"},
        {"a file damaged meanwhile gets every entry", set("a", "2"),
         [](const fs::path& file) { std::ofstream(file) << "<C><parameter name=\"a\" value=\"9\"/><par"; },
         set("b", "2"), "a=1;b=2;c=bad;", true},
    };
    const std::string start = "<Configuration><parameter name=\"a\" value=\"1\"/><parameter name=\"b\" "
                              "value=\"1\"/><parameter name=\"c\" value=\"bad\"/></Configuration>";
    for (const MergeCase& c : cases) {
        scratch_dir dir;
        const fs::path file = dir.write_file("vistaro.xml", start);
        // Both copies read the start file before either writes, so each compares its changes with
        // the same text.
        CXMLConfiguration other, last;
        other.Load(file);
        last.Load(file);
        c.other(other);
        EXPECT_EQ(other.WriteFile(), "") << c.name;
        c.meanwhile(file);
        // The file as last will find it, so that a kept backup can be compared with it.
        const std::string before = ReadText(file);
        c.last(last);
        EXPECT_EQ(last.WriteFile(), "") << c.name;
        CXMLConfiguration written;
        written.Load(file);
        // A fresh store reads the result, so the merge is checked in the file, not in memory.
        EXPECT_EQ(Entries(written, {"a", "b", "c"}), c.expected) << c.name;
        if (c.damaged) {
            EXPECT_EQ(ReadText(dir.path() / "vistaro.xml.bak"), before) << c.name;
        }
    }
}

// A copy that changed nothing leaves the file as the other copy wrote it,
// to the byte.
TEST(XMLConfiguration, ACopyThatChangedNothingWritesNothing)
{
    scratch_dir dir;
    const fs::path file = dir.write_file("vistaro.xml", "<Configuration><parameter name=\"a\" value=\"1\"/>"
                                                        "</Configuration>");
    // Loaded outside the scope so that idle's destructor runs while other still exists.
    CXMLConfiguration other;
    other.Load(file);
    {
        CXMLConfiguration idle;
        idle.Load(file);
        // Setting the value idle read is no change, so neither its WriteFile nor its destructor
        // may touch other's bytes.
        idle.Set("a", "1");
        other.Set("a", "2");
        EXPECT_EQ(other.WriteFile(), "");
        const std::string written = ReadText(file);
        EXPECT_EQ(idle.WriteFile(), "");
        EXPECT_EQ(ReadText(file), written);
    }
    EXPECT_NE(ReadText(file).find("value=\"2\""), std::string::npos) << "nor at its end";
}

// A store that read vistaro.xml, "<Configuration/>", in a folder of its own
// and has changed a value since.
class ChangedSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_.Load(file_);
        store_.Set("a", "2");
    }

    scratch_dir dir_;
    // dir_ is declared before file_, so the scratch folder exists when the file and its settings
    // subfolder are written.
    const fs::path file_ = dir_.write_file("settings/vistaro.xml", "<Configuration/>");
    CXMLConfiguration store_;
};

// The file is read again and written under the lock the copies share:
// while another holds it, nothing is written.
TEST_F(ChangedSettings, WriteFileWaitsForTheLockOfAnotherCopy)
{
    {
        // Takes the lock the copies share, without waiting, as another copy would.
        const platform::FileLock other(CXMLConfiguration::LockPath(file_), std::chrono::milliseconds(0));
        ASSERT_TRUE(other.Held());
        // Waiting zero milliseconds makes WriteFile give up at once and name the lock as the
        // reason.
        EXPECT_EQ(store_.WriteFile(std::chrono::milliseconds(0)),
                  "Unable to write configuration to " + file_.string() + ": another copy of the program keeps it locked");
        EXPECT_EQ(ReadText(file_), "<Configuration/>");
    }
    // Once the other lock is released, WriteFile with its default wait writes the change.
    EXPECT_EQ(store_.WriteFile(), "");
    EXPECT_NE(ReadText(file_).find("<parameter name=\"a\" value=\"2\"/>"), std::string::npos);
}

// A folder that cannot be written is named, not the file (which could be),
// whoever runs the program.
TEST_F(ChangedSettings, WriteFileNamesAFolderThatCannotBeWritten)
{
    // The settings folder loses write permission while the file in it stays writable.
    const test_support::unwritable_folder unwritable(file_.parent_path());
    const test_support::permissions_apply plain_rights;
    // The message names the folder and EACCES, and the file keeps its text.
    EXPECT_EQ(store_.WriteFile(), "Unable to write configuration to the folder " + file_.parent_path().string() +
                                      ": " + std::error_code(EACCES, std::generic_category()).message());
    EXPECT_EQ(ReadText(file_), "<Configuration/>");
}

// The copy kept as vistaro.xml.bak replaces an earlier one whole: a name
// the earlier copy shares keeps its content.
TEST(XMLConfiguration, TheBackupReplacesAnEarlierCopyWithoutWritingThroughIt)
{
    scratch_dir dir;
    const fs::path elsewhere = dir.write_file("elsewhere.xml", "another file");
    // The .bak name is a second name of elsewhere.xml, so writing into it would change that file
    // too.
    fs::create_hard_link(elsewhere, dir.path() / "vistaro.xml.bak");
    const fs::path file = dir.write_file("vistaro.xml", "<C><parameter name=\"a\" value=\"1\"/><");
    CXMLConfiguration store;
    // The damaged file still gets its backup under the shared name.
    EXPECT_EQ(store.Load(file), dir.path() / "vistaro.xml.bak");
    EXPECT_EQ(ReadText(dir.path() / "vistaro.xml.bak"), ReadText(file));
    // The backup replaced the name, so the linked file keeps its content.
    EXPECT_EQ(ReadText(elsewhere), "another file");
}

// A settings folder that cannot be made or written: the store starts with
// what it can read (the defaults when there is no folder), and the result
// names the folder and the system's reason; without a folder nothing is
// written at the end. Permissions refuse the superuser too here.
TEST(InitConfiguration, AFolderThatCannotBeMadeOrWrittenIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        // Whether PROGRAMDATA points at a folder; where it does, that folder is made unwritable.
        bool home; // PROGRAMDATA a folder without write permission (else a file)
        bool settingsFolder; // the settings folder there, with vistaro.xml
        // The errno value whose message must appear in the result.
        int reason;
        const char* what;
    };
    const Case cases[] = {
        {"a home that cannot be written", true, false, EACCES, "created"},
        {"a home that is a file", false, false, ENOTDIR, "created"},
        {"a settings folder that cannot be written", true, true, EACCES, "written"},
    };
    for (const Case& c : cases) {
        scratch_dir dir;
        const fs::path home = dir.path() / "home";
        const fs::path folder = home / "Velmora" / "Vistaro";
        // Sets up the three starting points: a settings folder with a file, an empty home folder,
        // or a file named home.
        if (c.settingsFolder)
            dir.write_file("home/Velmora/Vistaro/vistaro.xml", "<Configuration><parameter name=\"a\" value=\"1\"/>"
                                                               "</Configuration>");
        else if (c.home)
            fs::create_directories(home);
        else
            dir.write_file("home", "a file");
        std::optional<test_support::unwritable_folder> unwritable;
        // The settings folder loses write permission when it exists, otherwise the home folder
        // does.
        if (c.home)
            unwritable.emplace(c.settingsFolder ? folder : home);
        scoped_env programData("PROGRAMDATA", home.c_str());
        {
            const test_support::permissions_apply plain_rights;
            CXMLConfiguration store;
            // InitConfiguration returns the text to tell the user.
            const std::string told = vistaro::InitConfiguration(store);
            const std::string reason = std::error_code(c.reason, std::generic_category()).message();
            // A folder that exists but cannot be written is still read; one that cannot be created
            // leaves the defaults, with GetDirectory still the intended folder.
            if (c.settingsFolder) {
                EXPECT_EQ(told, "The settings folder " + folder.string() + " cannot be written: " + reason +
                                    ".\nThe settings of this run will not be kept.")
                    << c.name;
                EXPECT_EQ(store.Get("a", ""), "1") << c.name << ": read all the same";
            } else {
                EXPECT_EQ(told, "The settings folder " + folder.string() + " cannot be created: " + reason +
                                    ".\nThe program starts with the default settings; the settings of this run "
                                    "will not be kept.")
                    << c.name;
                EXPECT_EQ(store.GetDirectory(), folder) << c.name << ": where other files are looked for";
                store.Set("a", "2");
                // No file is bound, so WriteFile has nothing to write and reports success.
                EXPECT_EQ(store.WriteFile(), "") << c.name << ": nothing to write to";
            }
        }
    }
}
} // namespace
