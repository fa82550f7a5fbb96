// run_on_own_display <command> [<argument>...]: runs the command on a
// virtual X server of its own ($DISPLAY names it), with a temporary folder
// of its own ($TMPDIR), and returns its exit code; shortly before the limit
// that $VISTARO_TEST_LIMIT gives, it says its step (test_limit.h). The
// command, the server and the folder go when this program ends, however it
// ends: a TERM or INT stops the command (TERM, KILL two seconds later), then
// the server; a KILL reaches both through their parent-death signal, and the
// folder's watcher removes the folder once the command and what it started
// have ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include "vistaro_test/child_process.h"
#include "vistaro_test/own_display.h"
#include "vistaro_test/own_temporary_folder.h"
#include "vistaro_test/test_limit.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void Stop(int signal)
{
    stopSignal = signal;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono_literals;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <command> [<argument>...]\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, &Stop);
    std::signal(SIGINT, &Stop);
    std::signal(SIGHUP, &Stop);
    vistaro_test::WatchTestLimit();
    vistaro_test::SetProcessStep("its start: its temporary folder and X server");
    if (!vistaro_test::UseOwnTemporaryFolder())
        return 1;
    const vistaro_test::OwnDisplay display;
    if (display.Name().empty()) {
        std::fprintf(stderr, "run_on_own_display: %s\n", display.Error().c_str());
        return 1;
    }
    vistaro_test::ChildProcess::Options options;
    options.environment = {{"DISPLAY", display.Name()}, {"WAYLAND_DISPLAY", std::nullopt}};
    // The command and what it starts hold the folder: killed, this program
    // leaves its removal until they have ended too.
    options.keepOpen = vistaro_test::TemporaryFolderKeeper();
    vistaro_test::ChildProcess command(std::vector<std::string>(argv + 1, argv + argc), options);
    if (options.keepOpen >= 0)
        close(options.keepOpen);
    if (!command.Started()) {
        std::fprintf(stderr, "run_on_own_display: %s could not be started\n", argv[1]);
        return 1;
    }
    vistaro_test::SetProcessStep(std::string("running ") + argv[1] + " (its last lines say its step)");
    std::optional<int> status;
    while (!(status = command.WaitFor(100ms)) && !stopSignal) {
    }
    if (!status) {
        vistaro_test::SetProcessStep(std::string("stopping ") + argv[1]);
        command.Stop(2s);
        return 128 + stopSignal;
    }
    vistaro_test::SetProcessStep(std::string("its end, after ") + argv[1]);
    if (WIFSIGNALED(*status))
        return 128 + WTERMSIG(*status);
    return WEXITSTATUS(*status);
}
