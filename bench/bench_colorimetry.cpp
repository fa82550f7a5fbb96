// Spectral reconstruction against Eigen computing the same per-column
// products, spectra to XYZ against Eigen's product with the weights, and
// XYZ to L*a*b* against OpenCV's float Lab conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "colour/colorimetry.h"
#include "colour/colorimetry_images.h"
#include "base/config_store.h"
#include "colour/measurement_conditions.h"
#include "colour/reconstruct.h"

#include "ratio_reporter.h"

namespace {

using namespace qxapi;

constexpr int Width = 1824;
constexpr int Height = 4000;
constexpr int Channels = 12;
constexpr int Bands = 36;

// Packed float pixels of `channels` samples, rows `line_bytes` apart.
raster_descriptor_t FloatPixels(void* data, int width, int height, int channels, std::size_t line_bytes)
{
    raster_descriptor_t d;
    d.size = {width, height};
    d.channels = channels;
    d.bits_per_sample = 32;
    d.sample_encoding = encoding_float;
    d.channel_pitch = 32;
    d.pixel_pitch = 32 * channels;
    d.line_pitch = static_cast<std::int32_t>(line_bytes * 8);
    d.data = static_cast<unsigned char*>(data);
    return d;
}

// The 12-channel scan and a condition with a matrix per sensor column.
struct Scene {
    std::vector<float> pixels;
    raster_descriptor_t input;
    // Per column: the 36 × 12 transpose of its block.
    std::vector<Eigen::Matrix<double, Bands, Channels>> transposed;

    Scene()
    {
        pixels.resize(static_cast<std::size_t>(Width) * Height * Channels);
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<float>((k * 2654435761u) % 1000u) / 1000.0f;
        input = FloatPixels(pixels.data(), Width, Height, Channels, sizeof(float) * Channels * Width);
        input.resolution = {300.0, 300.0};
        input.channel_org = org_multichannel;

        CPIReconstruction& record = MeasurementConditions["M1"] = CPIReconstruction();
        transposed.resize(Width);
        for (int x = 0; x < Width; ++x) {
            Matrix m(Channels, MatrixRow(Bands));
            for (int c = 0; c < Channels; ++c)
                for (int i = 0; i < Bands; ++i) {
                    m[c][i] = std::sin(0.1 * (c + 1) * (i + 1) + x * 1e-3) / Channels;
                    transposed[x](i, c) = m[c][i];
                }
            record.matrices[x] = m;
        }
        record.columnCount = Width;
        record.channelCount = Channels;
        record.BuildColumnArrays();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The same products with Eigen: one 36 × 12 by 12 × height product per
// column, accumulated in double, rounded as the reconstruction rounds.
std::unique_ptr<float[]> EigenReconstruction(const Scene& s)
{
    using Input = Eigen::Map<const Eigen::Matrix<float, Channels, Eigen::Dynamic>, Eigen::Unaligned, Eigen::OuterStride<>>;
    using Output = Eigen::Map<Eigen::Matrix<float, Bands, Eigen::Dynamic>, Eigen::Unaligned, Eigen::OuterStride<>>;
    std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(Width) * Height * Bands]);
    Eigen::Matrix<double, Bands, Eigen::Dynamic> sums(Bands, Height);
    for (int x = 0; x < Width; ++x) {
        const Input in(s.pixels.data() + static_cast<std::size_t>(x) * Channels, Channels, Height,
                       Eigen::OuterStride<>(Width * Channels));
        Output result(out.get() + static_cast<std::size_t>(x) * Bands, Bands, Height, Eigen::OuterStride<>(Width * Bands));
        sums.noalias() = s.transposed[x] * in.cast<double>();
        result = (sums.cast<float>().cast<double>() * 255.0).cast<float>();
    }
    return out;
}

bool SameSpectra()
{
    const Scene& s = TheScene();
    const std::shared_ptr<image_t> ours = ReconstructSpectralImage(s.input, 0, Width);
    const std::unique_ptr<float[]> peer = EigenReconstruction(s);
    const float* a = reinterpret_cast<const float*>(ours->get_descriptor().data);
    for (std::size_t k = 0; k < static_cast<std::size_t>(Width) * Height * Bands; k += 997)
        if (std::fabs(a[k] - peer[k]) > 1e-4f * (1.0f + std::fabs(peer[k])))
            return false;
    return true;
}

void BM_ReconstructSpectralImage(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReconstructSpectralImage(s.input, 0, Width));
}

void BM_EigenReconstruction(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(EigenReconstruction(s));
}

// XYZ of a 1824 × 400 spectral image, buffers touched before the runs.
struct XYZScene {
    static constexpr int Rows = 400;
    std::vector<float> spectra = std::vector<float>(static_cast<std::size_t>(Width) * Rows * Bands);
    std::vector<float> xyz = std::vector<float>(static_cast<std::size_t>(Width) * Rows * 3);
    raster_descriptor_t source;
    raster_descriptor_t destination;
    Eigen::Matrix<double, 3, Bands> weights;
    static constexpr int Run = 1024;
    Eigen::Matrix<double, Bands, Eigen::Dynamic> run = Eigen::Matrix<double, Bands, Eigen::Dynamic>(Bands, Run);
    Eigen::Matrix<double, 3, Eigen::Dynamic> sums = Eigen::Matrix<double, 3, Eigen::Dynamic>(3, Run);

    XYZScene()
    {
        InitColorimetry();
        for (std::size_t k = 0; k < spectra.size(); ++k)
            spectra[k] = static_cast<float>((k * 2654435761u) % 25500u) / 100.0f;
        source = FloatPixels(spectra.data(), Width, Rows, Bands, sizeof(float) * Bands * Width);
        destination = FloatPixels(xyz.data(), Width, Rows, 3, sizeof(float) * 3 * Width);
        for (int i = 0; i < Bands; ++i) {
            weights(0, i) = D50WeightX[i];
            weights(1, i) = D50WeightY[i];
            weights(2, i) = D50WeightZ[i];
        }
    }
};

XYZScene& TheXYZScene()
{
    static XYZScene scene;
    return scene;
}

void EigenSpectraToXYZ(XYZScene& s)
{
    const Eigen::Map<const Eigen::Matrix<float, Bands, Eigen::Dynamic>> in(s.spectra.data(), Bands,
                                                                           Width * XYZScene::Rows);
    Eigen::Map<Eigen::Matrix<float, 3, Eigen::Dynamic>> out(s.xyz.data(), 3, Width * XYZScene::Rows);
    const double factor = 100.0 * InverseSampleScale / DotWithIlluminant(CieYBar);
    // Runs of pixels in double, in buffers made once.
    for (Eigen::Index first = 0; first < in.cols(); first += XYZScene::Run) {
        const Eigen::Index n = std::min<Eigen::Index>(XYZScene::Run, in.cols() - first);
        s.run.leftCols(n) = in.middleCols(first, n).cast<double>();
        s.sums.leftCols(n).noalias() = s.weights * s.run.leftCols(n);
        out.middleCols(first, n) = (s.sums.leftCols(n) * factor).cast<float>();
    }
}

bool SameXYZ()
{
    XYZScene& s = TheXYZScene();
    SpectralToXYZImage(s.source, s.destination);
    const std::vector<float> ours = s.xyz;
    EigenSpectraToXYZ(s);
    for (std::size_t k = 0; k < ours.size(); k += 97)
        if (std::fabs(ours[k] - s.xyz[k]) > 1e-4f * (1.0f + std::fabs(s.xyz[k])))
            return false;
    return true;
}

void BM_SpectralToXYZImage(benchmark::State& state)
{
    XYZScene& s = TheXYZScene();
    for (auto _ : state) {
        SpectralToXYZImage(s.source, s.destination);
        benchmark::ClobberMemory();
    }
}

void BM_EigenSpectraToXYZ(benchmark::State& state)
{
    XYZScene& s = TheXYZScene();
    for (auto _ : state) {
        EigenSpectraToXYZ(s);
        benchmark::ClobberMemory();
    }
}

// XYZ to L*a*b* of a 4000 × 4000 float image.
constexpr int LabSide = 4000;

struct LabScene {
    cv::Mat xyz = cv::Mat(LabSide, LabSide, CV_32FC3);
    cv::Mat lab = cv::Mat(LabSide, LabSide, CV_32FC3);
    cv::Mat rgb = cv::Mat(LabSide, LabSide, CV_32FC3);
    raster_descriptor_t source;
    raster_descriptor_t destination;

    LabScene()
    {
        cv::randu(rgb, 0.0f, 1.0f);
        cv::randu(xyz, 0.0f, 100.0f);
        // Touched once, so no run pays for first-use page faults.
        lab = cv::Scalar::all(0.0);
        source = Describe(xyz);
        destination = Describe(lab);
    }

    static raster_descriptor_t Describe(const cv::Mat& m) { return FloatPixels(m.data, m.cols, m.rows, 3, m.step[0]); }
};

LabScene& TheLabScene()
{
    static LabScene scene;
    return scene;
}

void BM_XYZToLabImage(benchmark::State& state)
{
    LabScene& s = TheLabScene();
    InitColorimetry();
    for (auto _ : state) {
        XYZToLabImage(s.source, s.destination);
        benchmark::ClobberMemory();
    }
}

void BM_OpenCVRGBToLabFloat(benchmark::State& state)
{
    LabScene& s = TheLabScene();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::cvtColor(s.rgb, s.lab, cv::COLOR_RGB2Lab);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ReconstructSpectralImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenReconstruction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralToXYZImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenSpectraToXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XYZToLabImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVRGBToLabFloat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!SameSpectra()) {
        std::fprintf(stderr, "ReconstructSpectralImage and Eigen disagree\n");
        return 1;
    }
    if (!SameXYZ()) {
        std::fprintf(stderr, "SpectralToXYZImage and Eigen disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ReconstructSpectralImage", "BM_EigenReconstruction",
               "ReconstructSpectralImage / Eigen (1824 x 4000, 12 channels)");
    reporter.PrintRatio("BM_SpectralToXYZImage", "BM_EigenSpectraToXYZ",
               "SpectralToXYZImage / Eigen (1824 x 400, 36 bands)");
    reporter.PrintRatio("BM_XYZToLabImage", "BM_OpenCVRGBToLabFloat",
               "XYZToLabImage / cv::cvtColor float Lab, one thread (4000 x 4000)");
    benchmark::Shutdown();
    return 0;
}
