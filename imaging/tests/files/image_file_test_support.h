// Helpers of the image file tests: coded images, progress and log capture,
// error capture, folder listings and a file-size limit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <qxapi/IImageManager.h>
#include <qxapi/IProgressReceiver.h>
#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_exception.h>

#include "store/image_store.h"
#include "base/logging.h"
#include "qxapi_test/log_capture.h"
#include "test_support/file_size_limit.h"
#include "test_support/raster_fixture.h"

namespace image_files_test {

using test_support::layout;
using test_support::test_raster;

// Every percentage reported, in order.
class ProgressLog : public IProgressReceiver {
public:
    void SetProgress(const double& percent) override { values.push_back(percent); }
    std::vector<double> values;
};

// A raster of the given kind whose samples differ from one another. Float
// samples stay within [-1000, 1000], so a TIFF save keeps them.
inline test_raster CodedRaster(int width, int height, int channels, int bits, std::uint32_t encoding,
                               std::uint32_t channelOrg, layout l = layout::interleaved)
{
    test_raster r(width, height, channels, bits, l, encoding);
    r.desc.channel_org = channelOrg;
    r.desc.resolution = {254.5, 127.25};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint64_t code = test_support::sample_code(x, y, c);
                if (encoding == encoding_float) {
                    const float v = static_cast<float>(code % 2000) - 999.75f;
                    std::memcpy(r.at(x, y, c), &v, sizeof v);
                } else {
                    // Spread codes over the whole range, top bit included.
                    const std::uint64_t spread = code * 0x9E3779B97F4A7C15ull;
                    std::memcpy(r.at(x, y, c), &spread, static_cast<std::size_t>(bits / 8));
                }
            }
    return r;
}

// True when both images hold the same bytes in every sample.
inline bool SamePixels(const raster_descriptor_t& a, const raster_descriptor_t& b)
{
    if (a.size.x != b.size.x || a.size.y != b.size.y || a.channels != b.channels ||
        a.bits_per_sample != b.bits_per_sample)
        return false;
    const int bytes = a.bits_per_sample / 8;
    for (int y = 0; y < a.size.y; ++y)
        for (int x = 0; x < a.size.x; ++x)
            for (int c = 0; c < a.channels; ++c) {
                const auto* p = reinterpret_cast<const unsigned char*>(access_sample_at(a, x, y, c));
                const auto* q = reinterpret_cast<const unsigned char*>(access_sample_at(b, x, y, c));
                if (std::memcmp(p, q, static_cast<std::size_t>(bytes)) != 0)
                    return false;
            }
    return true;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The names in a folder.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The IImageManager::Exception that f throws.
template <typename F>
IImageManager::Exception StoreErrorOf(F f)
{
    try {
        f();
    } catch (const IImageManager::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no IImageManager::Exception";
    return IImageManager::Exception("", 0);
}

// The qxapi::Exception that f throws.
template <typename F>
qxapi::Exception LibraryErrorOf(F f)
{
    try {
        f();
    } catch (const qxapi::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no qxapi::Exception";
    return qxapi::Exception("");
}

// The text of a qxapi::Exception message before its origin line.
inline std::string TextOf(const qxapi::Exception& e)
{
    return e.message.substr(0, e.message.find("\nfile: "));
}

// The library's source line that a qxapi::Exception's origin names
// ("\nfile: src\<name>, line: <n>": line n of imaging/src/<family>/<name>.cpp);
// empty when no source has that name and line.
inline std::string SourceLineOf(const qxapi::Exception& e)
{
    const std::string key = "\nfile: src\\";
    const std::size_t at = e.message.rfind(key);
    const std::size_t comma = at == std::string::npos ? at : e.message.find(", line: ", at);
    if (comma == std::string::npos)
        return {};
    const std::string name = e.message.substr(at + key.size(), comma - at - key.size());
    const int line = std::atoi(e.message.c_str() + comma + 8);
    for (const auto& family : std::filesystem::directory_iterator(QXAPI_SOURCES)) {
        std::ifstream in(family.path() / (name + ".cpp"));
        std::string text;
        for (int n = 1; in && std::getline(in, text); ++n)
            if (n == line)
                return text;
    }
    return {};
}

using FileSizeLimit = test_support::file_size_limit;

using LogLines = test_log::Capture;

// The entries a sink at its default level (4) receives.
inline std::vector<exports_test::LogLines::Entry> AtDefaultLevel(std::vector<exports_test::LogLines::Entry> entries)
{
    std::erase_if(entries, [](const auto& entry) { return entry.first < 4; });
    return entries;
}

} // namespace image_files_test
