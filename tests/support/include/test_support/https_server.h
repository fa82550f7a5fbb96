// A local HTTPS server for download tests: 127.0.0.1 on a free port, a
// self-signed certificate made for the run, answers from a table by path.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/scratch_dir.h"

namespace test_support {

struct https_answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // e.g. Last-Modified, Location
    int delay_ms = 0;                                          // before the answer is sent
};

// A certificate and key (PEM) for the subject and address 127.0.0.1,
// valid for a day; each call makes a new key.
struct test_certificate {
    std::string certificate_pem;
    std::string key_pem;
};
test_certificate make_test_certificate();

class https_server {
public:
    // Paths not in the table get 404. Serves one connection at a time.
    explicit https_server(std::map<std::string, https_answer> answers);
    ~https_server();
    https_server(const https_server&) = delete;
    https_server& operator=(const https_server&) = delete;

    // "127.0.0.1:<port>"
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The server's certificate as a PEM file, for the client's CA setting.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // The paths requested so far.
    std::vector<std::string> requests() const;

private:
    void serve();

    scratch_dir dir_;
    std::map<std::string, https_answer> answers_;
    std::filesystem::path ca_file_;
    void* context_ = nullptr; // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace test_support
