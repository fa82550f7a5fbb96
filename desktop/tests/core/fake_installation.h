// The machine-wide setting InstallPath pointed at a folder, or at one of the
// fake library's variants, for the life of the object.
#pragma once

#include <gtest/gtest.h>

#include <test_support/scratch_dir.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "core/qxapi_binding.h"

namespace fake_qxapi {

// The library of a variant's installation.
inline std::filesystem::path VariantLibrary(const std::string& variant)
{
    return std::filesystem::path(FAKE_QXAPI_ROOT) / variant / vistaro::QxapiLibraryFolder / vistaro::QxapiLibraryName;
}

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

// The binding keeps the first libqxapi.so.0 the process loads, for good.
// True when one is loaded and it is not the file `library` (empty: any
// loaded library counts).
inline bool AnotherLibraryBound(const std::filesystem::path& library = {})
{
    void* bound = dlopen(vistaro::QxapiLibraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (!bound)
        return false;
    void* wanted = library.empty() ? nullptr : dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    const bool another = wanted != bound;
    if (wanted)
        dlclose(wanted);
    dlclose(bound);
    return another;
}

} // namespace fake_qxapi

// For the tests of one library installation (or of none): they run alone
// under CTest, and skip in a process that bound another library before.
#define SKIP_IF_ANOTHER_LIBRARY_BOUND(...)                                                                        \
    if (::fake_qxapi::AnotherLibraryBound(__VA_ARGS__))                                                          \
    GTEST_SKIP() << "this process bound another libqxapi.so.0 before, for good (CTest runs this test alone)"
