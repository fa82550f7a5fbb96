// TIFF and FITS round trips of a 12-channel float image (about 300 MB)
// through the store, against fwrite of the same bytes (synced to the disk,
// as our saves sync their files) and fread of the file the load reads, on a
// memory file system (/dev/shm when present) so that the file code, not the
// disk, is measured; one thread on both sides. The saves once more on the
// build's own disk (the folder of this binary), where the syncs of the file
// and of its folder cost what they cost there: the peer syncs both too.
// Both warm: our loads take their image from the block pool, fread reads
// into a buffer filled before the timed loop; each side ran once untimed.
// Loads and their fread read one file, saved once: the cost of page-cache
// pages varies from file to file on a virtual machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "store/image_store.h"

#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 2048, kHeight = 3072, kChannels = 12;
// Both sides spend most of a save in the kernel's page allocation on the
// memory file system, whose cost swings from repetition to repetition
// with whatever else the machine does: medians of more repetitions.
constexpr int kRepetitions = 15;
// A disk save takes about a second, more on a loaded machine (bench::Slow);
// every repetition writes a few gigabytes to the disk.
constexpr int kDiskRepetitions = 5;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * kChannels * sizeof(float);

fs::path FolderIn(const fs::path& base)
{
    fs::path f = base / ("quorvex-bench-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
}

// On the memory file system.
fs::path Folder()
{
    static const fs::path folder =
        FolderIn(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    return folder;
}

// On the build's disk.
fs::path DiskFolder()
{
    static const fs::path folder = FolderIn(fs::read_symlink("/proc/self/exe").parent_path());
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

void Save(benchmark::State& state, const fs::path& folder, const char* name)
{
    const unsigned image = Image();
    const std::string path = (folder / name).string();
    qxapi::ImageManager().SaveImage(image, path, nullptr);
    for (auto _ : state) {
        RemoveUntimed(state, path);
        qxapi::ImageManager().SaveImage(image, path, nullptr);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// The file a load and its fread peer read, saved once.
std::string SavedFile(const std::string& name)
{
    const std::string path = (Folder() / ("saved-" + name)).string();
    if (!fs::exists(path))
        qxapi::ImageManager().SaveImage(Image(), path, nullptr);
    return path;
}

void Load(benchmark::State& state, const char* name)
{
    CImageManager& store = qxapi::ImageManager();
    const std::string path = SavedFile(name);
    bench::Loop(state, [&] { store.RemoveImage(store.LoadImage(path, nullptr)); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_TiffSave(benchmark::State& state) { Save(state, Folder(), "bench.tif"); }
void BM_TiffLoad(benchmark::State& state) { Load(state, "bench.tif"); }
void BM_FitsSave(benchmark::State& state) { Save(state, Folder(), "bench.fits"); }
void BM_FitsLoad(benchmark::State& state) { Load(state, "bench.fits"); }
void BM_TiffSaveDisk(benchmark::State& state) { Save(state, DiskFolder(), "bench.tif"); }
void BM_FitsSaveDisk(benchmark::State& state) { Save(state, DiskFolder(), "bench.fits"); }

// The peer: the same bytes in one fwrite to a new file, synced to the disk
// as our saves sync theirs (with its folder, as they sync theirs, where
// `syncFolder`), and one fread into a buffer (filled beforehand, as our
// loads' pooled blocks are).
void Fwrite(const unsigned char* data, const fs::path& path, bool syncFolder)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, kBytes, f);
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
    if (syncFolder) {
        const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
}

void FwriteTo(benchmark::State& state, const fs::path& folder, bool syncFolder)
{
    const unsigned image = Image();
    const unsigned char* data = qxapi::ImageManager().GetDescriptor(image).data;
    const fs::path path = folder / "bench.raw";
    Fwrite(data, path, syncFolder);
    for (auto _ : state) {
        RemoveUntimed(state, path);
        Fwrite(data, path, syncFolder);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_Fwrite(benchmark::State& state) { FwriteTo(state, Folder(), false); }
void BM_FwriteDisk(benchmark::State& state) { FwriteTo(state, DiskFolder(), true); }

// fread of the whole file a load reads.
void Fread(benchmark::State& state, const char* name)
{
    const std::string path = SavedFile(name);
    const std::size_t bytes = fs::file_size(path);
    std::vector<unsigned char> buffer(bytes, 0);
    bench::Loop(state, [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, bytes, f));
        std::fclose(f);
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_FreadTiff(benchmark::State& state) { Fread(state, "bench.tif"); }
void BM_FreadFits(benchmark::State& state) { Fread(state, "bench.fits"); }

BENCHMARK(BM_Fwrite)->Apply(bench::Long);
BENCHMARK(BM_FreadTiff)->Apply(bench::Long);
BENCHMARK(BM_FreadFits)->Apply(bench::Long);
BENCHMARK(BM_TiffSave)->Apply(bench::Long);
BENCHMARK(BM_TiffLoad)->Apply(bench::Long);
BENCHMARK(BM_FitsSave)->Apply(bench::Long);
BENCHMARK(BM_FitsLoad)->Apply(bench::Long);
BENCHMARK(BM_FwriteDisk)->Apply(bench::Slow)->Repetitions(kDiskRepetitions);
BENCHMARK(BM_TiffSaveDisk)->Apply(bench::Slow)->Repetitions(kDiskRepetitions);
BENCHMARK(BM_FitsSaveDisk)->Apply(bench::Slow)->Repetitions(kDiskRepetitions);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    qxapi::ImageManager().SilenceTIFFWarnings();
    bench::Initialize(&argc, argv, kRepetitions);
    bench::PrintHeader("TIFF and FITS save and load of a 300 MB 12-channel float image (ours) against fwrite and "
                       "fsync of the same bytes / fread of the same file (peer).",
                       "Both warm: our loads from the pool, fread into a buffer filled before; one thread each, on "
                       "a memory file system; the saves also on the build's disk, the peer syncing its folder too.");
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* warm = "both warm, one thread, memory file system";
    const char* disk = "both warm, one thread, the build's disk";
    const char* syncs = "fwrite + fsync of the same bytes to a new file and fsync of its folder";
    reporter.PrintRatios({
        {"BM_TiffSave", "BM_Fwrite", "TIFF save to a new file", "fwrite + fsync of the same bytes to a new file", warm},
        {"BM_TiffLoad", "BM_FreadTiff", "TIFF load", "fread of the same file", warm},
        {"BM_FitsSave", "BM_Fwrite", "FITS save to a new file", "fwrite + fsync of the same bytes to a new file", warm},
        {"BM_FitsLoad", "BM_FreadFits", "FITS load", "fread of the same file", warm},
        {"BM_TiffSaveDisk", "BM_FwriteDisk", "TIFF save to a new file", syncs, disk},
        {"BM_FitsSaveDisk", "BM_FwriteDisk", "FITS save to a new file", syncs, disk},
    });
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    fs::remove_all(DiskFolder(), ignored);
    benchmark::Shutdown();
    return 0;
}
