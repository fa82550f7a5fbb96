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
        return value == static_cast<int>(ReplacementRefusal::ReadOnly) ? "the file is read-only"
                                                                       : "unknown refusal";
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

ReplacementFile::ReplacementFile(fs::path target)
{
    target_ = FollowLinks(std::move(target), error_);
    if (error_)
        return;
    struct stat status;
    if (::stat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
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

    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = TemporarySibling(target_, random);
        // Private while written when it is to take an existing file's mode;
        // a new file's mode goes through the umask like any new file's.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepsMode_ ? 0600 : 0666);
        if (fd >= 0) {
            ::close(fd);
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
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool ReplacementFile::Commit()
{
    if (temporary_.empty())
        return false;
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = LastError();
        return false;
    }
    errno = 0;
    bool done = true;
    if (keepsMode_) {
        // The owner where the system allows, else at least the group.
        if (::fchown(fd, owner_, group_) != 0 && ::fchown(fd, static_cast<uid_t>(-1), group_) != 0)
            errno = 0;
        // After the owner: a change of owner clears the set-user-ID bits.
        done = ::fchmod(fd, mode_) == 0;
    }
    done = done && ::fsync(fd) == 0;
    if (!done)
        error_ = LastError();
    if (::close(fd) != 0 && done) {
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
    reason.clear();
    ReplacementFile file(target);
    if (!file.Created()) {
        reason = file.Error();
        return false;
    }
    const int fd = ::open(file.TemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        reason = LastError();
        return false;
    }
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = LastError();
            ::close(fd);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = 0;
    if (::close(fd) != 0) {
        reason = LastError();
        return false;
    }
    if (!file.Commit()) {
        reason = file.Error();
        return false;
    }
    return true;
}

} // namespace platform
