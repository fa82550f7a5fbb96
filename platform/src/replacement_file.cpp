#include <platform/replacement_file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::error_code LastError()
{
    // A failure that left no errno still fails.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// A short name of its own, whatever the target's name: a target name near
// the file system's limit still gets one.
fs::path TemporarySibling(const fs::path& target, std::mt19937_64& random)
{
    char name[40];
    std::snprintf(name, sizeof name, ".quorvex-%016llx.tmp", static_cast<unsigned long long>(random()));
    return target.parent_path() / name;
}

} // namespace

ReplacementFile::ReplacementFile(fs::path target) : target_(std::move(target))
{
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = TemporarySibling(target_, random);
        // The mode goes through the umask like any new file's.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = LastError();
        return false;
    }
    committed_ = true;
    return true;
}

std::error_code ReplaceFileContent(const fs::path& target, std::string_view bytes)
{
    ReplacementFile file(target);
    if (!file.Created())
        return file.Error();
    const int fd = ::open(file.TemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const std::error_code error = LastError();
            ::close(fd);
            return error;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = 0;
    if (::close(fd) != 0)
        return LastError();
    if (!file.Commit())
        return file.Error();
    return {};
}

} // namespace platform
