/*
 * Tests the replacement of a file's content through a temporary file created beside the target and
 * renamed over it on commit, through ReplaceFileContent and through ReplacementFile's Created,
 * Write, Commit and Error. The fsync and rename defined here take precedence over the C library's
 * for the code under test, forward to it, and log each call while Record.on is set, so the order
 * of syncing and renaming can be checked. The other tests check what each failure leaves behind:
 * the target's content, mode and owner, stray temporary files, the reason as an error code, and
 * how links, special files, swapped temporaries and unwritable folders are handled.
 */
#include <platform/replacement_file.h>

#include <gtest/gtest.h>

#include <platform/folders.h>
#include <test_support/file_names.h>
#include <test_support/file_size_limit.h>
#include <test_support/forked_child.h>
#include <test_support/permissions_apply.h>
#include <test_support/scratch_dir.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::scratch_dir;

// The file system calls of a replacement, in their order, while recorded.
struct SyncRecord {
    // Set only around the call under test, so the calls the test itself makes are not recorded.
    bool on = false;
    std::vector<std::string> calls;
};
SyncRecord Record;

std::string PathOfDescriptor(int fd)
{
    char path[4096];
    // The link /proc/self/fd/N names the file the descriptor is open on; readlink does not end its
    // result with a null, so the returned length bounds the string, and a failure gives "?".
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

template <typename F>
F Next(const char* name)
{
    // RTLD_NEXT finds the next definition of the name after this executable, the C library's, so
    // the wrappers below can pass each call on.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The system's calls, seen on their way.
extern "C" int fsync(int fd)
{
    // Looked up once, on the first call, since a static local is initialised only then.
    static const auto real = Next<int (*)(int)>("fsync");
    if (Record.on)
        Record.calls.push_back("fsync " + PathOfDescriptor(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (Record.on)
        Record.calls.push_back(std::string("rename ") + from + " " + to);
    return real(from, to);
}

namespace {

// The names in a folder, compared as a whole to show that no temporary file stayed.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat StatusOf(const fs::path& path)
{
    struct stat status {};
    // lstat reports a symbolic link itself, not what it points to.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

unsigned ModeOf(const fs::path& path)
{
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return StatusOf(path).st_mode & 07777;
}

// The name of a temporary file left beside `target`.
std::regex LeftoverName(const std::string& target)
{
    // Dots in the target are escaped so they match only themselves: for "image.tif" the pattern
    // matches ".image.tif.0123456789abcdef.tmp", a hidden name with sixteen lowercase hex digits.
    return std::regex("\\." + std::regex_replace(target, std::regex("\\."), "\\.") + "\\.[0-9a-f]{16}\\.tmp");
}

class ScopedUmask {
public:
    // umask returns the mask it replaces; the destructor puts it back, so nested scopes restore
    // their masks in reverse order.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

bool Replace(const fs::path& target, std::string_view bytes, std::error_code& reason)
{
    return platform::ReplaceFileContent(target, bytes, reason);
}

TEST(ReplaceFileContent, WritesAWholeFileOrLeavesTheTargetAsItWas)
{
    scratch_dir dir;
    std::error_code reason;
    // 5000 bytes replaced by 3: no tail of the old content may survive.
    const fs::path target = dir.write_file("settings.xml", std::string(5000, 'x'));
    EXPECT_TRUE(Replace(target, "new", reason));
    EXPECT_FALSE(reason);
    EXPECT_EQ(read_file(target), "new");
    // A name as long as the file system takes: the temporary name is not
    // made from it.
    const fs::path longest = dir.path() / std::string(test_support::longest_name(dir.path()), 'n');
    EXPECT_TRUE(Replace(longest, "", reason)) << reason.message();
    EXPECT_TRUE(fs::is_regular_file(longest));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"settings.xml", longest.filename().string()}));

    fs::create_directories(dir.path() / "folder.xml" / "inside");
    struct Failure {
        fs::path target;
        int reason;
    };
    // Each target fails for its own reason, which must come back as that errno in the generic
    // category.
    const Failure failures[] = {
        {dir.path() / "folder.xml", EISDIR},
        {dir.path() / test_support::name_too_long(dir.path(), ""), ENAMETOOLONG},
        {dir.path() / "missing" / "settings.xml", ENOENT},
        {target / "below a file", ENOTDIR},
    };
    for (const Failure& failure : failures) {
        EXPECT_FALSE(Replace(failure.target, "lost", reason)) << failure.target;
        EXPECT_EQ(reason, std::error_code(failure.reason, std::generic_category())) << failure.target;
    }
    // The failed attempts left the earlier content in place and, as checked below, no file behind.
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"folder.xml", "settings.xml", longest.filename().string()}))
        << "no temporary file stays";
}

TEST(ReplacementFile, ATemporaryFileOfItsOwnBesideTheTargetTakesItsPlaceOnlyOnCommit)
{
    scratch_dir dir;
    const fs::path target = dir.write_file("image.tif", "earlier");
    {
        // Two objects on one target each get their own temporary name, so they cannot write into
        // each other.
        platform::ReplacementFile first(target);
        platform::ReplacementFile second(target);
        ASSERT_TRUE(first.Created());
        ASSERT_TRUE(second.Created());
        EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
        EXPECT_EQ(first.TemporaryPath().parent_path(), dir.path());
        EXPECT_TRUE(std::regex_match(first.TemporaryPath().filename().string(), LeftoverName("image.tif")))
            << first.TemporaryPath();
        // The temporary starts empty, whatever the target held.
        EXPECT_EQ(fs::file_size(first.TemporaryPath()), 0u);
        // Content is put in through the temporary's name here, not through Write.
        dir.write_file(first.TemporaryPath().filename(), "complete");
        dir.write_file(second.TemporaryPath().filename(), "abandoned");
        EXPECT_TRUE(first.Commit());
        EXPECT_FALSE(first.Error());
        EXPECT_EQ(read_file(target), "complete");
    }
    // The destruction of the uncommitted second object left the committed content in place.
    EXPECT_EQ(read_file(target), "complete");
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"image.tif"}) << "the uncommitted one went with its object";

    // A folder that does not exist: creation fails with ENOENT, and Commit then reports failure.
    platform::ReplacementFile nowhere(dir.path() / "missing" / "image.tif");
    EXPECT_FALSE(nowhere.Created());
    EXPECT_EQ(nowhere.Error(), std::error_code(ENOENT, std::generic_category()));
    EXPECT_FALSE(nowhere.Commit());
}

TEST(ReplaceFileContent, TheNewFileTakesTheTargetsModeAndOwner)
{
    scratch_dir dir;
    // Under umask 022 a newly created file could not get 0660, so these modes show that the
    // target's mode is copied rather than left to the umask.
    const ScopedUmask umask(022);
    std::error_code reason;
    for (const unsigned mode : {0600u, 0640u, 0660u, 0700u, 0751u, 0200u}) {
        const fs::path target = dir.write_file("private.xml", "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        EXPECT_TRUE(Replace(target, "new", reason)) << reason.message();
        EXPECT_EQ(read_file(target), "new");
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        fs::remove(target);
    }
    // Another owner and group, where this user may give them.
    const fs::path owned = dir.write_file("owned.xml", "old");
    // Giving a file to another owner needs root; elsewhere the owner check is skipped.
    if (::geteuid() == 0 && ::chown(owned.c_str(), 4321, 4322) == 0) {
        EXPECT_TRUE(Replace(owned, "new", reason)) << reason.message();
        EXPECT_EQ(StatusOf(owned).st_uid, 4321u);
        EXPECT_EQ(StatusOf(owned).st_gid, 4322u);
    }
    // A new file's mode goes through the umask.
    const ScopedUmask stricter(027);
    // A target that does not exist yet has no mode to copy; umask 027 strips group writing and all
    // rights of others, so 0640 is expected.
    EXPECT_TRUE(Replace(dir.path() / "new.xml", "new", reason)) << reason.message();
    EXPECT_EQ(ModeOf(dir.path() / "new.xml"), 0640u);
}

TEST(ReplaceFileContent, RefusesAFileWhoseModeGrantsNoWritingWhoeverRunsIt)
{
    scratch_dir dir;
    // None of these modes lets anyone write, so the refusal holds whoever runs the test; 0555
    // shows that execute bits do not count.
    for (const unsigned mode : {0444u, 0400u, 0555u, 0000u}) {
        const fs::path target = dir.write_file("archive.DAT", "kept");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        std::error_code reason;
        EXPECT_FALSE(Replace(target, "lost", reason)) << std::oct << mode;
        EXPECT_EQ(reason, platform::ReplacementRefusal::ReadOnly);
        EXPECT_EQ(reason.message(), "the file is read-only");
        EXPECT_EQ(ModeOf(target), mode);
        ::chmod(target.c_str(), 0600);
        // The mode was set back to 0600 first, since 0000 would keep this read from working.
        EXPECT_EQ(read_file(target), "kept");
        EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"archive.DAT"});
        fs::remove(target);
    }
}

TEST(ReplaceFileContent, ThroughASymbolicLinkReplacesTheFileItPointsToBesideItself)
{
    scratch_dir dir;
    const fs::path file = dir.write_file("data/geometry.xml", "old");
    ::chmod(file.c_str(), 0640);
    fs::create_directories(dir.path() / "links");
    // The relative target is resolved from the links folder, so first.xml leads to
    // data/geometry.xml, and second.xml reaches it through first.xml: two links to follow.
    fs::create_symlink("../data/geometry.xml", dir.path() / "links" / "first.xml");
    fs::create_symlink(dir.path() / "links" / "first.xml", dir.path() / "second.xml");
    std::error_code reason;
    EXPECT_TRUE(Replace(dir.path() / "second.xml", "new", reason)) << reason.message();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "second.xml"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "links" / "first.xml"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(ModeOf(file), 0640u);
    // The temporary was made beside the file the links lead to, in data, and is gone after the
    // rename.
    EXPECT_EQ(Entries(dir.path() / "data"), std::set<std::string>{"geometry.xml"});

    // A link to a missing file: the file is made where the link points.
    fs::create_symlink("made.xml", dir.path() / "data" / "dangling.xml");
    // The dangling link's target, made.xml, is resolved from the link's own folder, so the new
    // file appears in data.
    EXPECT_TRUE(Replace(dir.path() / "data" / "dangling.xml", "made", reason)) << reason.message();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "data" / "dangling.xml"));
    EXPECT_EQ(read_file(dir.path() / "data" / "made.xml"), "made");

    // A link to a read-only file is refused like the file.
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(Replace(dir.path() / "second.xml", "lost", reason));
    EXPECT_EQ(reason, platform::ReplacementRefusal::ReadOnly);
    EXPECT_EQ(read_file(file), "new");

    // A hard link is not written through: its other name keeps the old file.
    const fs::path original = dir.write_file("hard.xml", "old");
    // Two names for one file: renaming the new file over one name leaves the other on the old
    // file.
    fs::create_hard_link(original, dir.path() / "other name.xml");
    EXPECT_TRUE(Replace(original, "new", reason)) << reason.message();
    EXPECT_EQ(read_file(original), "new");
    EXPECT_EQ(read_file(dir.path() / "other name.xml"), "old");
}

TEST(ReplaceFileContent, SyncsTheFileBeforeTheRenameAndItsFolderAfter)
{
    scratch_dir dir;
    // Paths read from /proc/self/fd are fully resolved, so the folder is made canonical to compare
    // with the fsync records; the rename is recorded with the paths as given.
    const fs::path folder = fs::canonical(dir.path());
    const fs::path target = dir.write_file("vistaro.xml", "old");
    // Recording starts empty here and stops right after the call, so only the replacement's own
    // calls are counted.
    Record = {true, {}};
    std::error_code reason;
    const bool replaced = Replace(target, "new", reason);
    Record.on = false;
    ASSERT_TRUE(replaced) << reason.message();
    // Exactly three calls in this order: sync the written temporary, rename it over the target,
    // then sync the folder so the rename itself reaches the disk.
    ASSERT_EQ(Record.calls.size(), 3u) << ::testing::PrintToString(Record.calls);
    const std::string syncedPrefix = "fsync " + folder.string() + "/";
    ASSERT_TRUE(Record.calls[0].starts_with(syncedPrefix)) << Record.calls[0];
    // The temporary's name is taken from the first record to check the rename's source.
    const std::string temporary = Record.calls[0].substr(syncedPrefix.size());
    EXPECT_TRUE(std::regex_match(temporary, LeftoverName("vistaro.xml"))) << temporary;
    EXPECT_EQ(Record.calls[1], "rename " + (dir.path() / temporary).string() + " " + target.string());
    EXPECT_EQ(Record.calls[2], "fsync " + folder.string());
}

TEST(ReplacementFile, AWriteCutShortKeepsTheTargetAndLeavesNoFileTakenForData)
{
    scratch_dir dir;
    const fs::path target = dir.write_file("D65.DAT", "the archive");

    // Killed in the middle of writing: the leftover is hidden, names its
    // target and is no archive.
    const auto killed = test_support::in_forked_child([&] {
        // The child process writes part of the content and kills itself with SIGKILL, so no
        // destructor or cleanup runs; it returns a string only when something went wrong first.
        platform::ReplacementFile file(target);
        if (!file.Write("half of"))
            return std::string("not written");
        ::raise(SIGKILL);
        return std::string("not killed");
    });
    // A result holds a string only when the child returned instead of being killed.
    EXPECT_FALSE(killed) << *killed;
    EXPECT_EQ(read_file(target), "the archive");
    const std::set<std::string> entries = Entries(dir.path());
    ASSERT_EQ(entries.size(), 2u);
    // Of the two names, the one that is not the target is the leftover.
    const std::string leftover = *entries.begin() == "D65.DAT" ? *entries.rbegin() : *entries.begin();
    EXPECT_TRUE(std::regex_match(leftover, LeftoverName("D65.DAT"))) << leftover;
    EXPECT_EQ(read_file(dir.path() / leftover), "half of");
    std::error_code error;
    // The leftover's .tmp extension keeps it out of the archives found for the D65 condition,
    // which name only the target.
    EXPECT_EQ(platform::ConditionArchives(dir.path(), "D65", error), std::vector<fs::path>{target});
    EXPECT_NE(fs::path(leftover).extension(), ".DAT");
    fs::remove(dir.path() / leftover);

    // A write that fails (the file may not grow): the system's reason, the
    // target kept, nothing left.
    std::error_code reason;
    bool replaced = true;
    {
        // The size limit holds only inside this block, so the checks after it read the files
        // freely.
        const test_support::file_size_limit limit(4096);
        replaced = Replace(target, std::string(64 * 1024, 'x'), reason);
    }
    EXPECT_FALSE(replaced);
    // 64 KiB against a 4096-byte limit: the write fails with EFBIG and the temporary is removed.
    EXPECT_EQ(reason, std::error_code(EFBIG, std::generic_category()));
    EXPECT_EQ(read_file(target), "the archive");
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"D65.DAT"});
}

// What a name in a folder that others may write can be swapped for between
// the temporary file's creation and the rename.
enum class Swap { LinkToAnotherFile, AnotherFile };

struct SwapCase {
    Swap swap;
    bool beforeWriting; // else after writing, before the commit
};

// Gives each parameter a readable name in test output.
void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << (c.swap == Swap::LinkToAnotherFile ? "a link to another file" : "another file")
        << (c.beforeWriting ? " before writing" : " before the commit");
}

class SwappedTemporary : public ::testing::TestWithParam<SwapCase> {};

// The file is written and committed through the descriptor of its
// creation: a name swapped for a link leads no write, chmod or chown to the
// file the link names, and what the name holds at the commit is not renamed
// over the target.
TEST_P(SwappedTemporary, LeadsNothingElsewhereAndIsNotRenamedOverTheTarget)
{
    const SwapCase& c = GetParam();
    scratch_dir dir;
    const fs::path target = dir.write_file("shared.xml", "earlier");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const fs::path other = dir.write_file("other.xml", "another user's file");
    // A mode unlike the target's 0640, so a chmod meant for the temporary and led through the link
    // would show.
    ASSERT_EQ(::chmod(other.c_str(), 0604), 0);

    platform::ReplacementFile file(target);
    ASSERT_TRUE(file.Created()) << file.Error().message();
    const auto swap = [&] {
        // The swap removes the temporary's name and puts a link or a new file under it, while the
        // object still holds the descriptor it created.
        fs::remove(file.TemporaryPath());
        if (c.swap == Swap::LinkToAnotherFile)
            fs::create_symlink(other, file.TemporaryPath());
        else
            dir.write_file(file.TemporaryPath().filename(), "put in its place");
    };
    // Swapped before Write, the write must still go to the file that was created, not through the
    // link; swapped after, only the commit can notice.
    if (c.beforeWriting)
        swap();
    ASSERT_TRUE(file.Write("new content"));
    if (!c.beforeWriting)
        swap();
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), platform::ReplacementRefusal::TemporaryReplaced);
    EXPECT_EQ(file.Error().message(), "the temporary file was replaced");

    EXPECT_EQ(read_file(other), "another user's file");
    EXPECT_EQ(ModeOf(other), 0604u) << "mode " << std::oct << ModeOf(other);
    // The target must not have become the link or the other file.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(target), "earlier");
    EXPECT_EQ(ModeOf(target), 0640u) << "mode " << std::oct << ModeOf(target);
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedTemporary,
                         ::testing::Values(SwapCase{Swap::LinkToAnotherFile, true},
                                           SwapCase{Swap::LinkToAnotherFile, false}, SwapCase{Swap::AnotherFile, true},
                                           SwapCase{Swap::AnotherFile, false}));

// Targets that are no regular file once their links are followed.
enum class Node { Fifo, NullDevice };

void PrintTo(Node node, std::ostream* os)
{
    *os << (node == Node::Fifo ? "a FIFO" : "a copy of the null device's node");
}

class NotARegularFile : public ::testing::TestWithParam<Node> {};

// Refused with its reason, directly and through a link ("settings.xml ->
// nulldev", a usual way to throw settings away): the node stays what it
// was, nothing is renamed over it, no temporary file stays.
TEST_P(NotARegularFile, IsRefusedAndKept)
{
    scratch_dir dir;
    const fs::path node = dir.path() / "nulldev";
    if (GetParam() == Node::Fifo) {
        ASSERT_EQ(::mkfifo(node.c_str(), 0666), 0) << std::strerror(errno);
    } else if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        // Making a device node needs privilege this user may lack, so the case is skipped rather
        // than failed.
        GTEST_SKIP() << "this user may not make a device node: " << std::strerror(errno);
    }
    // mkfifo and mknod apply the umask; chmod sets 0666 exactly, so the node is writable by
    // everyone and a refusal can come only from its type.
    ASSERT_EQ(::chmod(node.c_str(), 0666), 0);
    // The status before is compared after: the same inode shows that nothing was renamed over the
    // node, the same mode and device number that it was not changed.
    const struct stat before = StatusOf(node);
    fs::create_symlink("nulldev", dir.path() / "settings.xml");

    // Each name is tried both through ReplaceFileContent and through the constructor, which must
    // refuse before any temporary is created.
    for (const char* name : {"nulldev", "settings.xml"}) {
        std::error_code reason;
        EXPECT_FALSE(Replace(dir.path() / name, "lost", reason)) << name;
        EXPECT_EQ(reason, platform::ReplacementRefusal::NotRegular) << name;
        EXPECT_EQ(reason.message(), "not a regular file");
        platform::ReplacementFile file(dir.path() / name);
        EXPECT_FALSE(file.Created()) << name;
        EXPECT_EQ(file.Error(), platform::ReplacementRefusal::NotRegular) << name;
    }
    const struct stat after = StatusOf(node);
    EXPECT_EQ(after.st_mode, before.st_mode) << "mode " << std::oct << after.st_mode << ", was " << before.st_mode;
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "settings.xml"));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"nulldev", "settings.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Nodes, NotARegularFile, ::testing::Values(Node::Fifo, Node::NullDevice));

// A folder this user cannot write refuses the replacement of a file in it
// that the user may write; one that stops being writable during the work
// keeps the temporary file, which the owner is told of with the reason.
TEST(ReplacementFile, AFolderThatCannotBeWrittenRefusesAndAFileLeftInItIsReported)
{
    scratch_dir dir;
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    const fs::path writable = dir.write_file("shared/writable.xml", "kept");
    ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
    // Static so that the callback, a lambda without captures, can record into it; cleared in case
    // the test runs more than once.
    static std::vector<std::pair<fs::path, std::error_code>> leftovers;
    leftovers.clear();
    std::error_code reason;
    bool refused = false;
    fs::path temporary;
    // Restores the folder's write permission however the test ends, even on a failed ASSERT, so
    // the scratch folder can be removed.
    struct Writable {
        fs::path folder;
        ~Writable() { ::chmod(folder.c_str(), 0755); }
    } const writableAgain{folder};
    {
        const test_support::permissions_apply checks;
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        // The file itself is 0666, so the refusal with EACCES comes from the read-only folder,
        // where no temporary can be created.
        refused = !Replace(writable, "lost", reason);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

        platform::ReplacementFile file(folder / "made.xml", [](const fs::path& left, std::error_code why) {
            leftovers.emplace_back(left, why);
        });
        ASSERT_TRUE(file.Created()) << file.Error().message();
        temporary = file.TemporaryPath();
        ASSERT_TRUE(file.Write("written"));
        // The folder turns read-only between Write and Commit, so the rename fails and the
        // temporary cannot be removed either.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Error(), std::error_code(EACCES, std::generic_category()));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(reason, std::error_code(EACCES, std::generic_category()));
    EXPECT_EQ(read_file(writable), "kept");

    using Leftover = std::pair<fs::path, std::error_code>;
    // The callback was called once, with the temporary's path and the reason the commit failed.
    EXPECT_EQ(leftovers, (std::vector<Leftover>{{temporary, std::error_code(EACCES, std::generic_category())}}));
    EXPECT_EQ(read_file(temporary), "written");
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"writable.xml", temporary.filename().string()}));
}

TEST(ReserveSpace, GrowsTheFileToZerosOrSaysWhyItCannot)
{
    scratch_dir dir;
    const fs::path path = dir.path() / "reserved";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // ReserveSpace returns an error code that is empty on success; reserving nothing leaves the
    // size at 0.
    EXPECT_FALSE(platform::ReserveSpace(fd, 0));
    EXPECT_EQ(fs::file_size(path), 0u);

    // More than the file may grow: the system's reason, the file as it was.
    {
        const test_support::file_size_limit limit(4096);
        // More than the limit allows: EFBIG, and no partial growth.
        EXPECT_EQ(platform::ReserveSpace(fd, 64 * 1024), std::error_code(EFBIG, std::generic_category()));
    }
    EXPECT_EQ(fs::file_size(path), 0u);

    // Existing bytes are kept and only the space past them is filled: reserving 10000 after "head"
    // gives "head" followed by 9996 null bytes.
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    EXPECT_FALSE(platform::ReserveSpace(fd, 10000));
    ::close(fd);
    EXPECT_EQ(read_file(path), "head" + std::string(10000 - 4, '\0'));
}

} // namespace
