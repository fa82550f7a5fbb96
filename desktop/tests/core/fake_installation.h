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

// The binding keeps the first libqxapi.so.0 the process loads, for good:
// tests that bind an installation of their own check in a fresh process
// (test_support/fresh_process.h). Success unless a libqxapi.so.0 other than
// the file `library` is loaded.
inline ::testing::AssertionResult NoOtherLibraryBound(const std::filesystem::path& library)
{
    void* bound = dlopen(vistaro::QxapiLibraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (!bound)
        return ::testing::AssertionSuccess();
    void* wanted = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    const bool other = wanted != bound;
    if (wanted)
        dlclose(wanted);
    dlclose(bound);
    if (other)
        return ::testing::AssertionFailure() << "this process bound another libqxapi.so.0 than " << library
                                             << " before: a test that binds its own checks in a fresh process";
    return ::testing::AssertionSuccess();
}

} // namespace fake_qxapi
