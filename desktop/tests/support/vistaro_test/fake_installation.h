// The machine-wide setting InstallPath pointed at a folder, or at one of the
// fake library's variants, for the life of the object.
#pragma once

#include <test_support/scratch_dir.h>

#include <filesystem>
#include <string>

namespace vistaro_test {

// Installation("InstallPath=...\n") or Installation::Of("<variant>").
class Installation {
public:
    explicit Installation(const std::string& settings)
        : file_(dir_.write_file("qxapi.conf", settings)), variable_("QUORVEX_MACHINE_SETTINGS", file_.c_str())
    {
    }
    static Installation Of(const std::string& variant)
    {
        return Installation("InstallPath=" + (std::filesystem::path(FAKE_QXAPI_ROOT) / variant).string() + "\n");
    }

private:
    test_support::scratch_dir dir_;
    std::filesystem::path file_;
    test_support::scoped_env variable_;
};

} // namespace vistaro_test
