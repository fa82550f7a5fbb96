// The GUI tests as a developer meets them: started from a desktop whose
// display they must leave alone, and killed half-way (a CTest timeout, a
// crash) without leaving anything running.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <test_support/scratch_dir.h>

#include "vistaro_test/await.h"
#include "vistaro_test/child_process.h"
#include "vistaro_test/own_display.h"
#include "vistaro_test/test_steps.h"
#include "vistaro_test/x_properties.h"

namespace {

using namespace std::chrono_literals;

// Long enough for a part of the window-manager tests under the sanitizers,
// one after another, on a loaded machine where other GUI tests run beside
// them; within CTest's limit of the test (900 s).
constexpr auto TestsLimit = 840s;

struct Process {
    pid_t pid;
    pid_t parent;
    std::string name;
    char state; // 'Z': ended, not yet reaped
};

// A process from /proc/<pid>/stat (pid 0 when it is gone).
Process ProcessOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // pid (name) state parent ...; the name may hold blanks and parentheses.
    const std::size_t open = std::getline(stat, line) ? line.find('(') : std::string::npos;
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return {0, 0, "", 0};
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return {pid, parent, line.substr(open + 1, close - open - 1), state};
}

// The processes of the machine, from /proc.
std::vector<Process> Processes()
{
    std::vector<Process> processes;
    DIR* proc = opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (const Process process = pid > 0 ? ProcessOf(pid) : Process{0, 0, "", 0}; process.pid > 0)
            processes.push_back(process);
    }
    closedir(proc);
    return processes;
}

// The processes below this one (its children, theirs, …).
std::vector<Process> Descendants()
{
    const std::vector<Process> all = Processes();
    std::map<pid_t, pid_t> parents;
    for (const Process& process : all)
        parents[process.pid] = process.parent;
    std::vector<Process> below;
    for (const Process& process : all)
        for (pid_t up = process.parent; up > 1; up = parents.count(up) ? parents[up] : 0)
            if (up == getpid()) {
                below.push_back(process);
                break;
            }
    return below;
}

std::string Text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Runs(const std::string& name)
{
    for (const Process& process : Descendants())
        if (process.name == name && process.state != 'Z')
            return true;
    return false;
}

// The arguments a process was started with, each followed by a blank.
std::string CommandLine(pid_t pid)
{
    std::string line = Text("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

// The id of the process below this one that runs the script `script` (its
// interpreter's process, not a subshell of it); 0 when none does.
pid_t RunningScript(const std::string& script)
{
    const std::vector<Process> below = Descendants();
    std::map<pid_t, std::string> lines;
    for (const Process& process : below)
        lines[process.pid] = CommandLine(process.pid);
    const auto runs = [&script](const std::string& line) { return line.find(script + " ") != std::string::npos; };
    for (const Process& process : below)
        if (process.state != 'Z' && runs(lines[process.pid]) && !runs(lines[process.parent]))
            return process.pid;
    return 0;
}

std::string Names(const std::vector<Process>& processes)
{
    std::string names;
    for (const Process& process : processes)
        names += " " + process.name + " (" + std::to_string(process.pid) + ")";
    return names;
}

// How a process below this one ended: its name and wait status.
struct Ended {
    std::string name;
    int status;
};

// Reaps what has ended below this process (orphans come to it: it is their
// subreaper) until nothing is left or the limit has passed; what is left.
// Each process it reaps goes to `ended`.
std::vector<Process> LeftAfter(std::chrono::milliseconds limit, std::vector<Ended>* ended = nullptr)
{
    std::vector<Process> left;
    vistaro_test::AwaitWithoutToolkit(
        [&] {
            // Each ended child named (its zombie's) before it is reaped.
            siginfo_t child{};
            while (waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT) == 0 && child.si_pid > 0) {
                const std::string name = ProcessOf(child.si_pid).name;
                int status = 0;
                if (waitpid(child.si_pid, &status, 0) == child.si_pid && ended)
                    ended->push_back({name, status});
                child = {};
            }
            left = Descendants();
            return left.empty();
        },
        limit);
    return left;
}

// How the processes that `ended` of that name ended ("signal 9",
// "exit code 1"), each followed by "; ".
std::string Endings(const std::vector<Ended>& ended, const std::string& name)
{
    std::string endings;
    for (const Ended& one : ended)
        if (one.name == name)
            endings += (WIFSIGNALED(one.status) ? "signal " + std::to_string(WTERMSIG(one.status))
                                                : "exit code " + std::to_string(WEXITSTATUS(one.status))) +
                       "; ";
    return endings;
}

// What a folder holds, all the way down: each path below it (a folder's
// with a "/"), followed by "; ".
std::string Entries(const std::filesystem::path& folder)
{
    std::string names;
    std::error_code error;
    std::error_code kind; // an entry gone before its kind is read ends nothing
    // Stepped with the error code: a folder that goes while it is read ends
    // the list instead of throwing.
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        names += entry->path().lexically_relative(folder).string() + (entry->is_directory(kind) ? "/" : "") + "; ";
    return names;
}

// The processes of a test (`what`, named `name`) killed by `signal` once
// `whenRunning` (the names of processes it starts) all run: the test's
// process, or one it started (`target`). The processes `endByKill` names
// end the moment their killed parent does: their parent-death signal, not a
// lost display.
struct Killed {
    const char* what;
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> whenRunning;
    int signal;
    std::string target = {};
    std::vector<std::string> endByKill = {};
};

void PrintTo(const Killed& killed, std::ostream* out)
{
    *out << killed.what << ", signal " << killed.signal;
    if (!killed.target.empty())
        *out << " to " << std::filesystem::path(killed.target).filename().string();
}

std::vector<std::string> WindowManagerTest()
{
    return {VISTARO_APP_TEST, "--gtest_filter=DialogsUnderAWindowManager.AfterACancelledClose*"};
}

std::vector<std::string> StartUnderAWindowManager()
{
    return {RUN_ON_OWN_DISPLAY, SMOKE_TEST,        "--window-manager", VISTARO_PROGRAM, VISTARO_DEMO_ROOT,
            SCREEN_PNG,         "/dev/null"};
}

class KilledGuiTest : public ::testing::TestWithParam<Killed> {};

TEST_P(KilledGuiTest, LeavesNothingRunning)
{
    const Killed& killed = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(Names(LeftAfter(10s)), "") << "processes of an earlier test";
    // What the killed test writes goes below a temporary folder of its own.
    const test_support::scratch_dir temporary;
    vistaro_test::ChildProcess::Options options;
    options.quiet = true;
    // The test's display is its own, whatever the caller's. The sanitizer's
    // dlopen hides the program's RUNPATH: its library's folder is given.
    options.environment = {{"DISPLAY", std::nullopt},
                           {"VISTARO_TEST_OWN_DISPLAY", std::nullopt},
                           {"LD_LIBRARY_PATH", QXAPI_FOLDER},
                           {"TMPDIR", temporary.path().string()}};
    vistaro_test::ChildProcess test(killed.command, options);
    ASSERT_TRUE(test.Started());
    const auto allRun = [&killed] {
        for (const std::string& name : killed.whenRunning)
            if (!Runs(name))
                return false;
        return true;
    };
    vistaro_test::AwaitWithoutToolkit([&] { return allRun() || !test.Running(); }, 120s);
    ASSERT_TRUE(allRun()) << killed.what << " did not start what it starts; running:" << Names(Descendants());

    const pid_t target = killed.target.empty() ? test.Pid() : RunningScript(killed.target);
    ASSERT_GT(target, 0) << killed.target << " does not run; running:" << Names(Descendants());
    kill(target, killed.signal);
    ASSERT_TRUE(test.WaitFor(30s)) << killed.what << " did not end";
    std::vector<Ended> ended;
    const std::vector<Process> left = LeftAfter(20s, &ended);
    EXPECT_EQ(Names(left), "") << "left running by " << killed.what;
    for (const std::string& name : killed.endByKill)
        EXPECT_EQ(Endings(ended, name), "signal 9; ") << "the end of " << name << " with its killed parent";
    for (const Process& process : left)
        kill(process.pid, SIGKILL);
    LeftAfter(5s);
    EXPECT_EQ(Entries(temporary.path()), "") << "left in its TMPDIR by " << killed.what;
}

// A command on a display of its own that leaves a process behind: for two
// seconds after the command has gone, it writes to the command's TMPDIR.
std::vector<std::string> LeavesAWriter()
{
    return {RUN_ON_OWN_DISPLAY, "sh", "-c",
            "(i=0; while [ $i -lt 20 ]; do i=$((i + 1)); mkdir -p \"$TMPDIR/left/$i\"; sleep 0.1; done) & "
            "exec sleep 600"};
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KilledGuiTest,
    ::testing::Values(
        Killed{"a window-manager test", "WindowManagerTest", WindowManagerTest(), {"Xvfb", "openbox"}, SIGKILL},
        Killed{"a window-manager test", "WindowManagerTest", WindowManagerTest(), {"Xvfb", "openbox"}, SIGTERM},
        Killed{"a window-manager test", "WindowManagerTest", WindowManagerTest(), {"Xvfb", "openbox"}, SIGABRT},
        Killed{"a start under a window manager", "Start", StartUnderAWindowManager(), {"Xvfb", "openbox", "vistaro"},
               SIGKILL},
        Killed{"a start under a window manager", "Start", StartUnderAWindowManager(), {"Xvfb", "openbox", "vistaro"},
               SIGTERM},
        // Its script alone, its display still there a moment.
        Killed{"a start under a window manager", "StartScript", StartUnderAWindowManager(),
               {"Xvfb", "openbox", "vistaro"}, SIGKILL, SMOKE_TEST, {"vistaro", "openbox"}},
        Killed{"a command that leaves a writer", "CommandLeavingAWriter", LeavesAWriter(), {"Xvfb", "sleep"}, SIGKILL}),
    [](const ::testing::TestParamInfo<Killed>& info) {
        const int signal = info.param.signal;
        return std::string(info.param.name) + "By" +
               (signal == SIGKILL ? "Kill" : signal == SIGTERM ? "Term" : "Abort");
    });

// A developer's desktop: an X server with a window manager and a focused
// window that logs what reaches it.
class CallersDesktop {
public:
    CallersDesktop()
    {
        if (m_display.Name().empty())
            return;
        vistaro_test::ChildProcess::Options options;
        options.quiet = true;
        options.environment = {{"DISPLAY", m_display.Name()}};
        m_manager = std::make_unique<vistaro_test::ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"}, options);
        m_x = XOpenDisplay(m_display.Name().c_str());
        if (!m_x)
            return;
        const Window root = DefaultRootWindow(m_x);
        vistaro_test::AwaitWithoutToolkit([this] { return vistaro_test::XProperties(m_x).ManagerRuns(); }, 60s);
        m_window = XCreateSimpleWindow(m_x, root, 100, 100, 600, 400, 0, 0, 0xFFFFFF);
        XStoreName(m_x, m_window, "the caller's window");
        Atom close = XInternAtom(m_x, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_x, m_window, &close, 1);
        XSelectInput(m_x, m_window,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         StructureNotifyMask);
        XMapWindow(m_x, m_window);
        XSync(m_x, False);
        // Focused once the manager has handled its map request, the pointer
        // over it.
        vistaro_test::XProperties(m_x).SyncWithManager();
        vistaro_test::ChildProcess::Options activate;
        activate.environment = {{"DISPLAY", m_display.Name()}};
        vistaro_test::ChildProcess({"xdotool", "windowactivate", std::to_string(m_window)}, activate).WaitFor(20s);
        vistaro_test::AwaitWithoutToolkit([this] { return Active() == m_window; }, 60s);
        XWarpPointer(m_x, None, m_window, 0, 0, 0, 0, 300, 200);
        XSync(m_x, False);
        // Only what comes from now on is logged; windows made by other
        // clients too, not those of the desktop's own manager (its frames and
        // popups, which a loaded openbox may still be making).
        const Window check = vistaro_test::XProperties(m_x).Window(root, "_NET_SUPPORTING_WM_CHECK");
        m_managerBase = check != None ? ClientBase(check) : 0;
        Log();
        m_log.clear();
        XSelectInput(m_x, root, SubstructureNotifyMask);
        XSync(m_x, False);
    }
    ~CallersDesktop()
    {
        if (m_x)
            XCloseDisplay(m_x);
    }

    bool Ready() const { return m_x && m_window && vistaro_test::XProperties(m_x).ManagerRuns(); }
    const std::string& Name() const { return m_display.Name(); }

    // The events that reached the desktop since it was ready.
    const std::vector<std::string>& Log()
    {
        while (XPending(m_x)) {
            XEvent event;
            XNextEvent(m_x, &event);
            switch (event.type) {
            case KeyPress:
            case KeyRelease:
                m_log.push_back("key");
                break;
            case ButtonPress:
            case ButtonRelease:
                m_log.push_back("button");
                break;
            case MotionNotify:
                m_log.push_back("pointer motion");
                break;
            case ClientMessage:
                m_log.push_back(CloseRequest(event.xclient) ? "close request"
                                                            : "a client message " + AtomName(event.xclient.message_type));
                break;
            case DestroyNotify:
            case UnmapNotify: {
                const Window gone =
                    event.type == DestroyNotify ? event.xdestroywindow.window : event.xunmap.window;
                if (gone == m_window)
                    m_log.push_back("the window went");
                else if (!ManagersOwn(gone))
                    m_log.push_back("a window went");
                break;
            }
            case CreateNotify:
                if (!ManagersOwn(event.xcreatewindow.window))
                    m_log.push_back("a window was made");
                break;
            default:
                break;
            }
        }
        return m_log;
    }

    std::pair<int, int> Pointer() const
    {
        Window root = None, child = None;
        int x = -1, y = -1, windowX = 0, windowY = 0;
        unsigned mask = 0;
        XQueryPointer(m_x, DefaultRootWindow(m_x), &root, &child, &x, &y, &windowX, &windowY, &mask);
        return {x, y};
    }

    bool WindowShown() const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_x, m_window, &attributes) && attributes.map_state == IsViewable;
    }

    Window Active() const
    {
        return vistaro_test::XProperties(m_x).Window(DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW");
    }
    Window Own() const { return m_window; }
    Display* X() const { return m_x; }

private:
    // The part of a window's id that tells its client: the server gives
    // every client the same mask (Xlib keeps it as its resource_mask, which
    // its public header calls private4).
    XID ClientBase(Window window) const { return window & ~reinterpret_cast<_XPrivDisplay>(m_x)->private4; }
    bool ManagersOwn(Window window) const { return m_managerBase && ClientBase(window) == m_managerBase; }

    // What the manager's close box (or alt+F4) sends: WM_DELETE_WINDOW under
    // WM_PROTOCOLS.
    bool CloseRequest(const XClientMessageEvent& message) const
    {
        return message.message_type == XInternAtom(m_x, "WM_PROTOCOLS", False) && message.format == 32 &&
               static_cast<Atom>(message.data.l[0]) == XInternAtom(m_x, "WM_DELETE_WINDOW", False);
    }
    std::string AtomName(Atom atom) const
    {
        char* name = XGetAtomName(m_x, atom);
        const std::string text = name ? name : "?";
        if (name)
            XFree(name);
        return text;
    }

    vistaro_test::OwnDisplay m_display;
    std::unique_ptr<vistaro_test::ChildProcess> m_manager;
    Display* m_x = nullptr;
    Window m_window = None;
    XID m_managerBase = 0;
    std::vector<std::string> m_log;
};

// The events a desktop logs: a close request is the close protocol's
// message only, any other client message (a window manager's, one sent to
// the root) is named as what it is.
TEST(GuiTestsOnTheCallersDesktop, ItsLogTellsACloseRequestFromOtherClientMessages)
{
    CallersDesktop desktop;
    ASSERT_TRUE(desktop.Ready()) << "no desktop for the test";
    Display* x = desktop.X();
    const auto send = [x](Window to, Window about, long mask, const char* type, long first) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = about;
        message.xclient.message_type = XInternAtom(x, type, False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = first;
        XSendEvent(x, to, False, mask, &message);
    };
    // What a test asks the manager (sent to the root), then the close box.
    send(DefaultRootWindow(x), desktop.Own(), SubstructureRedirectMask | SubstructureNotifyMask,
         "_NET_REQUEST_FRAME_EXTENTS", 0);
    send(desktop.Own(), desktop.Own(), NoEventMask, "WM_PROTOCOLS",
         static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False)));
    XSync(x, False);
    std::string logged;
    for (const std::string& event : desktop.Log())
        logged += event + "; ";
    EXPECT_EQ(logged, "a client message _NET_REQUEST_FRAME_EXTENTS; close request; ");
}

// The program's tests that send keys and clicks, take screenshots and start
// a window manager, and the scripts that start the program: each run as a
// developer would run it from the caller's desktop. The program's tests run
// only here (CTest does not list them on their own), in parts (every
// Parts-th of them), each part a test of its own, so that CTest runs them
// side by side.
constexpr int InputTestParts = 6;
const char* const InputTestsFilter = VISTARO_INPUT_TESTS;

struct DesktopRun {
    std::string name;
    // The program's input tests' part; -1: the command as it stands.
    int part = -1;
    std::vector<std::string> command;
};

void PrintTo(const DesktopRun& run, std::ostream* out)
{
    *out << run.name;
}

// The full names of the program's tests `filter` selects, in their order.
std::vector<std::string> TestNames(const std::string& binary, const std::string& filter,
                                   const std::filesystem::path& listing)
{
    vistaro_test::ChildProcess::Options options;
    options.output = listing.string();
    vistaro_test::ChildProcess list({binary, "--gtest_list_tests", "--gtest_filter=" + filter}, options);
    std::vector<std::string> names;
    if (!list.Started() || !list.WaitFor(60s))
        return names;
    std::ifstream in(listing);
    std::string line, suite;
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find("  #"));
        if (name.empty())
            continue;
        if (name[0] != ' ')
            suite = name;
        else
            names.push_back(suite + name.substr(name.find_first_not_of(' ')));
    }
    return names;
}

class GuiTestsFromTheCallersDesktop : public ::testing::TestWithParam<DesktopRun> {};

TEST_P(GuiTestsFromTheCallersDesktop, PassWithoutTouchingIt)
{
    const DesktopRun& run = GetParam();
    const test_support::scratch_dir logs;
    std::vector<std::string> command = run.command;
    if (run.part >= 0) {
        const std::vector<std::string> names = TestNames(VISTARO_APP_TEST, InputTestsFilter, logs.path() / "list");
        ASSERT_GE(names.size(), static_cast<std::size_t>(InputTestParts)) << "the program's input tests not listed";
        std::string filter;
        for (std::size_t i = run.part; i < names.size(); i += InputTestParts)
            filter += (filter.empty() ? "" : ":") + names[i];
        command = {VISTARO_APP_TEST, "--gtest_filter=" + filter};
    }

    CallersDesktop desktop;
    ASSERT_TRUE(desktop.Ready()) << "no desktop for the test";
    const auto pointer = desktop.Pointer();
    ASSERT_EQ(desktop.Active(), desktop.Own());

    const std::string output = (logs.path() / (run.name + ".log")).string();
    vistaro_test::ChildProcess::Options options;
    options.output = output;
    // The sanitizer's dlopen hides the program's RUNPATH: its library's
    // folder is given.
    options.environment = {{"DISPLAY", desktop.Name()},
                           {"VISTARO_TEST_OWN_DISPLAY", std::nullopt},
                           {"LD_LIBRARY_PATH", QXAPI_FOLDER}};
    vistaro_test::ChildProcess child(command, options);
    ASSERT_TRUE(child.Started());
    std::optional<int> status;
    vistaro_test::AwaitWithoutToolkit(
        [&] {
            desktop.Log();
            return (status = child.WaitFor(100ms)).has_value();
        },
        TestsLimit);
    ASSERT_TRUE(status) << "the run did not end within " << TestsLimit.count() << " s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Text(output);

    std::string logged;
    for (const std::string& event : desktop.Log())
        logged += event + "; ";
    EXPECT_EQ(logged, "") << "what reached the caller's desktop";
    EXPECT_TRUE(desktop.WindowShown()) << "the caller's window stays open";
    EXPECT_EQ(desktop.Active(), desktop.Own()) << "and keeps the keys";
    EXPECT_EQ(desktop.Pointer(), pointer) << "the pointer stays where it was";
}

std::vector<DesktopRun> DesktopRuns()
{
    std::vector<DesktopRun> runs;
    for (int part = 0; part < InputTestParts; ++part)
        runs.push_back({"InputTests" + std::to_string(part + 1) + "Of" + std::to_string(InputTestParts), part, {}});
    // The library dialogs' test that sends keys and clicks.
    runs.push_back({"LibraryDialogInput",
                    -1,
                    {VISTARO_LIBRARY_GUI_TEST, "--gtest_filter=*ColourCalibrationDialogKeys.*"}});
    runs.push_back(
        {"Smoke", -1, {RUN_ON_OWN_DISPLAY, SMOKE_TEST, VISTARO_PROGRAM, VISTARO_DEMO_ROOT, SCREEN_PNG, "/dev/null"}});
    runs.push_back({"StartUnderAWindowManager",
                    -1,
                    {RUN_ON_OWN_DISPLAY, SMOKE_TEST, "--window-manager", "--no-gtk-messages", VISTARO_PROGRAM,
                     VISTARO_DEMO_ROOT, SCREEN_PNG, "/dev/null"}});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Runs, GuiTestsFromTheCallersDesktop, ::testing::ValuesIn(DesktopRuns()),
                         [](const ::testing::TestParamInfo<DesktopRun>& info) { return info.param.name; });

// The input tests run only from the caller's desktop: an entry of their
// filter that names no test (a suite's name without its instantiation's
// prefix) would leave those tests to run on their own.
TEST(InputTestsFilter, EachEntryNamesTests)
{
    const test_support::scratch_dir logs;
    const std::vector<std::string> names = TestNames(VISTARO_APP_TEST, "*", logs.path() / "list");
    ASSERT_FALSE(names.empty()) << "the program's tests not listed";
    const std::string filter = InputTestsFilter;
    for (std::size_t start = 0; start <= filter.size();) {
        const std::size_t end = std::min(filter.find(':', start), filter.size());
        const std::string pattern = filter.substr(start, end - start);
        // GoogleTest's patterns: '*' any text, '?' any one character.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [&pattern](const std::string& name) { return !fnmatch(pattern.c_str(), name.c_str(), 0); }))
            << "\"" << pattern << "\" names none of the program's tests";
        start = end + 1;
    }
}

} // namespace

// GoogleTest's main, with the watcher of the test's limit.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) {
        vistaro_test::WatchTestLimit();
        ::testing::UnitTest::GetInstance()->listeners().Append(new vistaro_test::TestSteps);
    }
    return RUN_ALL_TESTS();
}
