// TIFF and FITS round trips of a 12-channel float image (about 300 MB)
// through the store, against fwrite / fread of the same bytes, on a memory
// file system (/dev/shm when present) so that the file code, not the disk,
// is measured.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/image_store.h"

#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2048, kHeight = 3072, kChannels = 12;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * kChannels * sizeof(float);

fs::path Folder()
{
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path f = base / ("quorvex-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The image under test, registered once; samples on the 0..255 scale.
unsigned Image()
{
    static std::vector<float> pixels;
    static unsigned handle = 0;
    if (handle)
        return handle;
    pixels.resize(kBytes / sizeof(float));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>((i * 2654435761u) % 25500) / 100.0f;
    raster_descriptor_t d({kWidth, kHeight}, kChannels);
    d.bits_per_sample = 32;
    d.sample_encoding = encoding_float;
    d.channel_pitch = 32;
    d.pixel_pitch = 32 * kChannels;
    d.line_pitch = d.pixel_pitch * kWidth;
    d.data = reinterpret_cast<unsigned char*>(pixels.data());
    d.channel_org = org_multichannel;
    handle = qxapi::ImageManager().AddImage(d);
    return handle;
}

// Every write starts without the file it writes: a save builds its file
// beside the old one, fwrite would overwrite it in place, and the memory
// file system would time its page reuse instead of the file code.
void RemoveUntimed(benchmark::State& state, const std::string& path)
{
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void Save(benchmark::State& state, const char* name)
{
    const unsigned image = Image();
    const std::string path = (Folder() / name).string();
    for (auto _ : state) {
        RemoveUntimed(state, path);
        qxapi::ImageManager().SaveImage(image, path, nullptr);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void Load(benchmark::State& state, const char* name)
{
    CImageManager& store = qxapi::ImageManager();
    const std::string path = (Folder() / name).string();
    store.SaveImage(Image(), path, nullptr);
    for (auto _ : state)
        store.RemoveImage(store.LoadImage(path, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_TiffSave(benchmark::State& state) { Save(state, "bench.tif"); }
void BM_TiffLoad(benchmark::State& state) { Load(state, "bench.tif"); }
void BM_FitsSave(benchmark::State& state) { Save(state, "bench.fits"); }
void BM_FitsLoad(benchmark::State& state) { Load(state, "bench.fits"); }

// The peer: the same bytes in one fwrite to a new file, and one fread into
// a fresh buffer (as a load allocates its image).
void BM_Fwrite(benchmark::State& state)
{
    const unsigned image = Image();
    const unsigned char* data = qxapi::ImageManager().GetDescriptor(image).data;
    const std::string path = (Folder() / "bench.raw").string();
    for (auto _ : state) {
        RemoveUntimed(state, path);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(data, 1, kBytes, f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_Fread(benchmark::State& state)
{
    const std::string path = (Folder() / "bench.raw").string();
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBytes]);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.get(), 1, kBytes, f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_Fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitsSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qxapi::ImageManager().SilenceTIFFWarnings();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names carry the UseRealTime suffix.
    reporter.PrintRatio("BM_TiffSave/real_time", "BM_Fwrite/real_time", "TIFF save");
    reporter.PrintRatio("BM_TiffLoad/real_time", "BM_Fread/real_time", "TIFF load");
    reporter.PrintRatio("BM_FitsSave/real_time", "BM_Fwrite/real_time", "FITS save");
    reporter.PrintRatio("BM_FitsLoad/real_time", "BM_Fread/real_time", "FITS load");
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    benchmark::Shutdown();
    return 0;
}
