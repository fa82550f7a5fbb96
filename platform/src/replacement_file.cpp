#include <platform/replacement_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Links followed at most, as the kernel follows them in one path.
constexpr int MaxLinks = 40;

std::error_code LastError()
{
    // A failure that left no errno still fails.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "replacement"; }
    std::string message(int value) const override
    {
        switch (static_cast<ReplacementRefusal>(value)) {
        case ReplacementRefusal::ReadOnly: return "the file is read-only";
        case ReplacementRefusal::NotRegular: return "not a regular file";
        case ReplacementRefusal::TemporaryReplaced: return "the temporary file was replaced";
        }
        return "unknown refusal";
    }
};

// The file a path names, through every symbolic link of its last part: a
// relative link is read from the link's folder. A path whose last part is
// missing is the file to create there.
fs::path FollowLinks(fs::path path, std::error_code& error)
{
    for (int links = 0;; ++links) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (links == MaxLinks) {
            error.assign(ELOOP, std::generic_category());
            return path;
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
        if (length < 0 || static_cast<std::size_t>(length) == sizeof text) {
            error = length < 0 ? LastError() : std::error_code(ENAMETOOLONG, std::generic_category());
            return path;
        }
        const fs::path link(std::string(text, static_cast<std::size_t>(length)));
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

// The target's name cut to `bytes` at most, on a whole UTF-8 character.
std::string NamePrefix(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// ".<target name>.<16 hex digits>.tmp", the name cut so that the whole
// fits the folder's limit.
fs::path TemporarySibling(const fs::path& target, std::mt19937_64& random)
{
    const fs::path folder = target.parent_path();
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    constexpr std::size_t Added = 1 + 1 + 16 + 4;
    const std::size_t longest = limit > static_cast<long>(Added) ? static_cast<std::size_t>(limit) : 255;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return folder / ("." + NamePrefix(target.filename().string(), longest - Added) + suffix);
}

// Best effort: a folder that cannot be synced still holds the renamed file.
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

const std::error_category& ReplacementCategory()
{
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(ReplacementRefusal refusal)
{
    return {static_cast<int>(refusal), ReplacementCategory()};
}

ReplacementFile::ReplacementFile(fs::path target, LeftoverReport leftover) : leftover_(leftover)
{
    target_ = FollowLinks(std::move(target), error_);
    if (error_)
        return;
    struct stat status;
    if (::stat(target_.c_str(), &status) == 0) {
        // A folder is left to the rename, which never replaces one.
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            error_ = ReplacementRefusal::NotRegular;
            return;
        }
        if (S_ISREG(status.st_mode)) {
            // The mode decides for the superuser, whom access(2) lets write
            // any file.
            errno = 0;
            if ((status.st_mode & 0222) == 0 ||
                (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
                error_ = ReplacementRefusal::ReadOnly;
                return;
            }
            keepsMode_ = true;
            mode_ = status.st_mode & 07777;
            owner_ = status.st_uid;
            group_ = status.st_gid;
        }
    }

    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = TemporarySibling(target_, random);
        // Private while written when it is to take an existing file's mode;
        // a new file's mode goes through the umask like any new file's.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                              keepsMode_ ? 0600 : 0666);
        if (fd >= 0) {
            struct stat created;
            if (::fstat(fd, &created) != 0) {
                error_ = LastError();
                ::close(fd);
                ::unlink(candidate.c_str());
                return;
            }
            fd_ = fd;
            device_ = created.st_dev;
            inode_ = created.st_ino;
            temporary_ = std::move(candidate);
            error_.clear();
            return;
        }
        error_ = LastError();
        if (error_.value() != EEXIST)
            return;
    }
}

ReplacementFile::~ReplacementFile()
{
    // Looked at while the file is open, so that its inode cannot have gone
    // to another file.
    const bool ours = !committed_ && !temporary_.empty() && NamesTheFile();
    Close();
    if (ours && ::unlink(temporary_.c_str()) != 0 && errno != ENOENT && leftover_)
        leftover_(temporary_, LastError());
}

bool ReplacementFile::NamesTheFile() const
{
    struct stat named;
    if (::lstat(temporary_.c_str(), &named) != 0)
        // A name that cannot be looked at is taken for the file.
        return errno != ENOENT;
    return named.st_dev == device_ && named.st_ino == inode_;
}

void ReplacementFile::Close()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

int ReplacementFile::Duplicate() const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

bool ReplacementFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = LastError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplacementFile::Commit()
{
    if (fd_ < 0)
        return false;
    errno = 0;
    bool done = true;
    if (keepsMode_) {
        // The owner where the system allows, else at least the group.
        if (::fchown(fd_, owner_, group_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), group_) != 0)
            errno = 0;
        // After the owner: a change of owner clears the set-user-ID bits.
        done = ::fchmod(fd_, mode_) == 0;
    }
    done = done && ::fsync(fd_) == 0;
    if (!done)
        error_ = LastError();
    // The rename takes whatever the name holds: another file, or a link,
    // put in its place is not renamed over the target. Looked at while the
    // file is open, so that its inode cannot have gone to another file.
    if (done && !NamesTheFile()) {
        error_ = ReplacementRefusal::TemporaryReplaced;
        done = false;
    }
    errno = 0;
    if (::close(std::exchange(fd_, -1)) != 0 && done) {
        error_ = LastError();
        done = false;
    }
    if (!done)
        return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = LastError();
        return false;
    }
    committed_ = true;
    SyncFolder(target_.parent_path());
    return true;
}

std::error_code ReserveSpace(int fd, std::uint64_t bytes)
{
    if (bytes == 0)
        return {};
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return {EFBIG, std::generic_category()};
    int result;
    do {
        errno = 0;
        result = ::fallocate(fd, 0, 0, static_cast<off_t>(bytes));
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS)
        return {};
    return LastError();
}

bool ReplaceFileContent(const fs::path& target, std::string_view bytes, std::error_code& reason)
{
    return ReplaceFileContent(target, bytes, reason, nullptr);
}

bool ReplaceFileContent(const fs::path& target, std::string_view bytes, std::error_code& reason,
                        LeftoverReport leftover)
{
    reason.clear();
    ReplacementFile file(target, leftover);
    if (!file.Created() || !file.Write(bytes) || !file.Commit()) {
        reason = file.Error();
        return false;
    }
    return true;
}

} // namespace platform
