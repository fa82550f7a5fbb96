#include "vistaro_test/own_temporary_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "vistaro_test/child_process.h"
#include "vistaro_test/test_limit.h"

namespace vistaro_test {

namespace {

class OwnTemporaryFolder {
public:
    OwnTemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/vistaro-test-XXXXXX";
        if (!mkdtemp(path.data())) {
            m_error = "no folder could be made in " + path.substr(0, path.rfind('/'));
            return;
        }
        m_path = path;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            m_error = "no pipe for the watcher of " + m_path;
            return;
        }
        // The watcher reads its standard input (the pipe) until this
        // process, its only writer, has ended. Signals meant for the test (a
        // ^C in its terminal) leave it be.
        ChildProcess::Options options;
        options.deathSignal = 0;
        options.quiet = true;
        options.input = ends[0];
        m_watcher = std::make_unique<ChildProcess>(
            std::vector<std::string>{"sh", "-c", "trap '' HUP INT TERM; read -r line; exec rm -rf -- \"$1\"", "sh",
                                     m_path},
            options);
        close(ends[0]);
        m_writer = ends[1];
        if (!m_watcher->Started())
            m_error = "the watcher of " + m_path + " could not be started";
    }

    ~OwnTemporaryFolder()
    {
        // Not in a forked copy of the process (a death test's), whose end
        // is not the end of the folder.
        if (m_path.empty() || getpid() != m_owner)
            return;
        SetProcessStep("its end: removing its temporary folder");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        if (m_writer >= 0)
            close(m_writer);
        if (m_watcher)
            m_watcher->WaitFor(5s);
    }

    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // A copy of the pipe's end without close-on-exec.
    int Keeper() const { return m_writer >= 0 ? fcntl(m_writer, F_DUPFD, 3) : -1; }

private:
    const pid_t m_owner = getpid();
    std::string m_path;
    std::string m_error;
    std::unique_ptr<ChildProcess> m_watcher;
    int m_writer = -1;
};

OwnTemporaryFolder& Made()
{
    static OwnTemporaryFolder made;
    return made;
}

} // namespace

bool UseOwnTemporaryFolder()
{
    const OwnTemporaryFolder& made = Made();
    if (!made.Error().empty()) {
        std::fprintf(stderr, "no temporary folder of the test's own: %s\n", made.Error().c_str());
        return false;
    }
    setenv("TMPDIR", made.Path().c_str(), 1);
    return true;
}

int TemporaryFolderKeeper()
{
    return Made().Keeper();
}

} // namespace vistaro_test
