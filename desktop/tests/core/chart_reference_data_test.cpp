// The reference-data download against a local HTTPS server, and the delta E
// summary.
#include "core/chart_reference_data.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/xml_configuration.h"
#include "test_support/file_size_limit.h"
#include "test_support/https_server.h"
#include "test_support/scratch_dir.h"
#include "vistaro_test/protocol_lines.h"

namespace {

namespace fs = std::filesystem;
using test_support::https_answer;

// Folder of the reference files on the server; each file is named ref followed by the id and .txt.
const std::string Folder = "/sites/default/files/public/Quorvex/refdata/";
// A minimal CGATS body, which downloads must store unchanged.
const std::string Body = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\nEND_DATA_FORMAT\n";

// Reads a whole file in binary mode and returns an empty string if it cannot be opened.
std::string ReadFile(const fs::path& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

class Download : public testing::Test {
protected:
    // Routes by path: one file with a Last-Modified header and one without, an empty body, a 302
    // redirect, and the route the slow case expects to time out.
    Download()
        : server_({{Folder + "ref123456.txt", {200, Body, {{"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"}}, 0}},
                   {Folder + "ref000001.txt", {200, Body, {}, 0}},
                   {Folder + "ref000000.txt", {200, "", {}, 0}},
                   {Folder + "ref000302.txt", {302, "moved", {{"Location", "/elsewhere/ref123456.txt"}}, 0}},
                   {Folder + "ref000009.txt", {200, Body, {}, 3000}}})
    {
        // The settings point at the local server and trust only its certificate file. One second
        // keeps the slow case short.
        settings_.host = server_.host();
        settings_.caFile = server_.ca_file().string();
        settings_.timeoutSeconds = 1;
    }

    // Files left in the download folder.
    std::size_t LeftFiles() const
    {
        const fs::path folder = vistaro::DownloadFolder();
        // Counting the entries checks that a failed download removes its partial file.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    test_support::scratch_dir temp_;
    // Members are built in declaration order, so TEMP already names the scratch folder when the
    // server and the downloads start.
    test_support::scoped_env variable_{"TEMP", temp_.path().c_str()};
    test_support::https_server server_;
    vistaro::DownloadSettings settings_;
};

TEST_F(Download, FetchesTheFileWithAndWithoutAFileTime)
{
    for (const char* id : {"123456", "000001"}) {
        const std::string path = vistaro::DownloadChartReferenceData(id, settings_);
        // An empty path means failure, and the protocol log is printed to explain it.
        ASSERT_FALSE(path.empty()) << id << vistaro_test::TakeProtocol();
        EXPECT_EQ(ReadFile(path), Body);
        EXPECT_EQ(fs::path(path).parent_path(), vistaro::DownloadFolder());
        // The stored file is readable and writable by its owner only.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(path);
    }
    // Only the file with a Last-Modified header logs a line, with its time shown in UTC.
    EXPECT_EQ(vistaro_test::TakeProtocol(), "reference data of 2026-10-21 07:28:00 UTC\n");
    // The server saw exactly one request per download, in order.
    EXPECT_EQ(server_.requests(), (std::vector<std::string>{Folder + "ref123456.txt", Folder + "ref000001.txt"}));
    EXPECT_EQ(fs::status(vistaro::DownloadFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Download, FailuresLeaveNoFile)
{
    struct Case {
        const char* name;
        const char* id;
        bool otherCertificate;
        const char* reason;
    };
    const Case cases[] = {
        {"404", "000404", false, "status 404"},
        {"empty body", "000000", false, "no data"},
        {"redirect", "000302", false, "status 302"},
        {"wrong certificate", "123456", true, "certificate"},
        {"slow", "000009", false, "timed out"}, // last: the server serves one connection at a time
    };
    // A freshly made certificate that did not sign the server's, so verification against it must
    // fail.
    const fs::path other = temp_.write_file("other.pem", test_support::make_test_certificate().certificate_pem);
    for (const Case& c : cases) {
        vistaro::DownloadSettings settings = settings_;
        if (c.otherCertificate)
            settings.caFile = other.string();
        EXPECT_EQ(vistaro::DownloadChartReferenceData(c.id, settings), "") << c.name;
        EXPECT_EQ(LeftFiles(), 0u) << c.name;
        const std::string log = vistaro_test::TakeProtocol();
        // Every failure logs the full address and then a reason that contains c.reason.
        EXPECT_EQ(log.rfind("Download of https://" + server_.host() + Folder + "ref" + c.id + ".txt failed: ", 0), 0u)
            << c.name << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
    }
    // The redirect was not followed.
    const std::vector<std::string> requests = server_.requests();
    // A 302 counts as a failure in itself, and its Location target is never requested.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/elsewhere/ref123456.txt"), 0);
}

// A full disk (a limit of the file size stands in for it) that the file's
// close finds, its few bytes still buffered: the system's reason, no file.
TEST_F(Download, AFileThatCannotBeWrittenGivesTheSystemsReason)
{
    vistaro::DownloadResult result;
    {
        // The limit allows only half of the body for this scope, so closing the file reports
        // EFBIG. That error's generic message becomes the failure text.
        const test_support::file_size_limit full(Body.size() / 2);
        // The three-argument form returns both the path and the reason, while the two-argument
        // form returns only the path.
        result = vistaro::DownloadChartReferenceData("000001", settings_, vistaro::DownloadProgress());
    }
    const std::string failure = "the file could not be written: " + std::generic_category().message(EFBIG);
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(result.failure, failure);
    EXPECT_EQ(LeftFiles(), 0u);
    EXPECT_NE(vistaro_test::TakeProtocol().find("failed: " + failure + "\n"), std::string::npos);
}

// A port with a bound socket that does not listen: connections are refused.
class RefusingPort {
public:
    RefusingPort()
    {
        // Binding loopback to port 0 lets the system pick a free port, which getsockname reads
        // back. Without a listen call, connections to it are refused.
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no port");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST_F(Download, UnreachableHostsFailWithTheirReason)
{
    const RefusingPort refusing;
    struct Case {
        std::string host;
        const char* reason; // lower case
    };
    // Reasons are compared in lower case so any capitalisation matches. The reserved .invalid
    // domain never resolves.
    const Case cases[] = {{refusing.host(), "connect"}, {"refdata.invalid", "resolv"}};
    for (const Case& c : cases) {
        vistaro::DownloadSettings settings = settings_;
        settings.host = c.host;
        const vistaro::DownloadResult result = vistaro::DownloadChartReferenceData("123456", settings, {});
        EXPECT_EQ(result.path, "") << c.host;
        std::string reason = result.failure;
        std::transform(reason.begin(), reason.end(), reason.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.host << ": " << result.failure;
        // The log line is exactly the address followed by the same failure text the result
        // carries.
        EXPECT_EQ(vistaro_test::TakeProtocol(), "Download of https://" + c.host + Folder + "ref123456.txt failed: " +
                                                    result.failure + "\n");
        EXPECT_EQ(LeftFiles(), 0u) << c.host;
    }
}

TEST_F(Download, HostsThatAreNoHostAndPortAreNotContacted)
{
    // Each of these is refused: a path, user info, query or fragment marks, or a trailing blank.
    // So are an empty host or port, ports 0 and 65536, a label starting with a hyphen, an empty
    // label, an unclosed or invalid bracket, and an underscore.
    const std::vector<std::string> hosts = {
        server_.host() + "/x", "user@" + server_.host(), server_.host() + "?", server_.host() + "#",
        server_.host() + " ", "",           "127.0.0.1:",  "127.0.0.1:0", "127.0.0.1:65536", "-a.example",
        "a..example",          "[::1",      "[zz]:443",    "[::1]x",      "a_b.example"};
    for (const std::string& host : hosts) {
        vistaro::DownloadSettings settings = settings_;
        settings.host = host;
        EXPECT_FALSE(vistaro::IsValidDownloadHost(host)) << host;
        const vistaro::DownloadResult result = vistaro::DownloadChartReferenceData("123456", settings, {});
        EXPECT_EQ(result.path, "") << host;
        // The refusal comes before any connection and names the configuration key
        // referencedata:host.
        EXPECT_EQ(result.failure, "referencedata:host \"" + host + "\" is no host[:port]");
        EXPECT_EQ(vistaro_test::TakeProtocol(), "Download refused: " + result.failure + "\n");
    }
    // None of the refused hosts reached the server.
    EXPECT_TRUE(server_.requests().empty());
    // Accepted forms include plain names, IPv4 with a port, bracketed IPv6 with or without a port,
    // IPv4-mapped IPv6, a hyphen inside a label, and port 65535.
    for (const char* host : {"refdata.quorvex.example", "localhost", "127.0.0.1:4433", "[::1]", "[::1]:8443",
                             "[::ffff:127.0.0.1]", "a-1.example:65535"})
        EXPECT_TRUE(vistaro::IsValidDownloadHost(host)) << host;
}

TEST_F(Download, ProgressThatSaysStopCancelsAndLeavesNoFile)
{
    int calls = 0;
    // Returning false from the callback cancels the transfer. The failure then equals
    // DownloadCancelled and is logged as cancelled.
    const vistaro::DownloadResult result =
        vistaro::DownloadChartReferenceData("123456", settings_, [&calls](std::int64_t, std::int64_t) {
            ++calls;
            return false;
        });
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(result.failure, vistaro::DownloadCancelled);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(LeftFiles(), 0u);
    EXPECT_NE(vistaro_test::TakeProtocol().find("failed: cancelled\n"), std::string::npos);

    // Told the sizes when it lets the transfer go on.
    std::int64_t received = 0;
    const vistaro::DownloadResult fetched =
        vistaro::DownloadChartReferenceData("123456", settings_, [&received](std::int64_t got, std::int64_t) {
            received = got;
            return true;
        });
    ASSERT_NE(fetched.path, "") << fetched.failure;
    EXPECT_EQ(received, static_cast<std::int64_t>(Body.size()));
    fs::remove(fetched.path);
    // Clears the protocol log so later tests start from an empty one.
    vistaro_test::TakeProtocol();
}

TEST(ChartReferenceData, NamesAddressesAndSettings)
{
    EXPECT_EQ(vistaro::ChartReferenceFileName("123456"), "ref123456.txt");
    EXPECT_EQ(vistaro::ChartReferenceDataAddress("example.org:8443", "123456"),
              "https://example.org:8443/sites/default/files/public/Quorvex/refdata/ref123456.txt");

    vistaro::CXMLConfiguration configuration;
    // An empty configuration gives the default host, no certificate file and a 30-second timeout.
    const vistaro::DownloadSettings defaults = vistaro::ReadDownloadSettings(configuration);
    EXPECT_EQ(defaults.host, "refdata.quorvex.example");
    EXPECT_EQ(defaults.caFile, "");
    EXPECT_EQ(defaults.timeoutSeconds, 30);
    configuration.Set("referencedata:host", "127.0.0.1:4433");
    configuration.Set("referencedata:cafile", "/etc/ca.pem");
    configuration.Set("referencedata:timeout", "5");
    const vistaro::DownloadSettings set = vistaro::ReadDownloadSettings(configuration);
    EXPECT_EQ(set.host, "127.0.0.1:4433");
    EXPECT_EQ(set.caFile, "/etc/ca.pem");
    EXPECT_EQ(set.timeoutSeconds, 5);
    // Timeouts are clamped to 1–300 seconds: 0 and −4 become 1, while 301 and 100000 become 300.
    const std::pair<const char*, int> bounds[] = {{"0", 1}, {"-4", 1}, {"301", 300}, {"100000", 300}};
    for (const auto& [value, bounded] : bounds) {
        configuration.Set("referencedata:timeout", value);
        EXPECT_EQ(vistaro::ReadDownloadSettings(configuration).timeoutSeconds, bounded) << value;
    }
}

TEST(DeltaEStatistics, SummaryOfAllValuesAsOnePopulation)
{
    // Returns first through last inclusive as floats.
    auto range = [](int first, int last) {
        std::vector<float> values;
        for (int v = first; v <= last; ++v)
            values.push_back(static_cast<float>(v));
        return values;
    };
    // All lists are pooled into one population, so {3, 1}, {} and {4, 2} give the same summary as
    // {1, 2, 3, 4}. Their deviation is sqrt(5 / 4) = 1.11803. With 20 values the 95% figure is the
    // maximum, 20; with 21 values it is still 20, not the maximum 21.
    struct Case {
        IImageManager::DeltaELists lists;
        std::string text;
    };
    // Population deviations: sqrt(1.25), sqrt((20^2 - 1) / 12), sqrt((21^2 - 1) / 12).
    const Case cases[] = {
        {{{1, 2, 3, 4}},
         "\nUsing CIE2000 \nMean delta E = 2.5 Std deviation = 1.11803\nMax deltaE = 4 Min deltaE = 1\n"
         "95% delta E is smaller than 4\n"},
        {{{3, 1}, {}, {4, 2}},
         "\nUsing CIE2000 \nMean delta E = 2.5 Std deviation = 1.11803\nMax deltaE = 4 Min deltaE = 1\n"
         "95% delta E is smaller than 4\n"},
        {{range(1, 20)},
         "\nUsing CIE2000 \nMean delta E = 10.5 Std deviation = 5.76628\nMax deltaE = 20 Min deltaE = 1\n"
         "95% delta E is smaller than 20\n"},
        {{range(1, 21)},
         "\nUsing CIE2000 \nMean delta E = 11 Std deviation = 6.0553\nMax deltaE = 21 Min deltaE = 1\n"
         "95% delta E is smaller than 20\n"},
        {{{3.5f}},
         "\nUsing CIE2000 \nMean delta E = 3.5 Std deviation = 0\nMax deltaE = 3.5 Min deltaE = 3.5\n"
         "95% delta E is smaller than 3.5\n"},
        {{}, "\nNo delta E values: no statistics available.\n"},
        {{{}, {}}, "\nNo delta E values: no statistics available.\n"},
    };
    for (const Case& c : cases) {
        // No input, and input of only empty lists, log one line instead of statistics, and no case
        // throws.
        EXPECT_NO_THROW(vistaro::LogDeltaEStatistics(c.lists));
        EXPECT_EQ(vistaro_test::TakeProtocol(), c.text);
    }
}

} // namespace
