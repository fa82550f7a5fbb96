// Writes the demo data tree the program starts on (scripts/run, the smoke
// test): <root>/velmora/qxapi with the library's settings, a black
// reference, the default measurement condition M2.DAT, a crosstalk filter
// and a white reference; <root>/images with a patchwork of known colours as
// an 8-bit RGB, a 12-channel float, a 36-band spectral and a 16-bit L*a*b*
// image, written by the library; a twelve-channel chart scan with its chart
// barcode and, in <root>/refdata, the chart's CGATS reference, for a colour
// calibration from a local folder; a synthetic chart scan of the demo
// scanner's segment layout and the program's configuration folder with the
// geometry.xml calibrated from it.
#include <test_support/cgats_file.h>
#include <test_support/chart_synth.h>
#include <test_support/colour_chart_scene.h>
#include <test_support/data_directory_fixture.h>
#include <test_support/ean13.h>
#include <test_support/image_file_fixture.h>
#include <test_support/patchwork.h>
#include <test_support/reference_files.h>

#include <platform/folders.h>

#include <qxapi/qxapi.h>

#include <fstream>
#include <stdexcept>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour/measurement_conditions.h"
#include "store/image_store.h"

namespace {

// Writes the raster through the library's image store.
void WriteImage(const test_support::test_raster& raster, const std::filesystem::path& path)
{
    IImageManager& store = qxapi::ImageManager();
    raster_descriptor_t empty = raster.desc;
    empty.data = nullptr;
    const unsigned handle = store.AddImage(empty);
    raster_descriptor_t stored = store.GetDescriptor(handle);
    copy_pixel_data(stored, raster.desc);
    store.SaveImage(handle, path.string(), nullptr);
    store.RemoveImage(handle);
}

// The chart scan as a 32-bit float TIFF of twelve samples, and its reference.
void WriteChart(const std::filesystem::path& root)
{
    const std::string chartId = "100001";
    const test_support::colour_chart_scene scene = test_support::make_colour_chart_scene();
    const cv::Mat image = test_support::append_ean13_band(scene.image, "291736" + chartId);
    test_support::tiff_spec spec;
    spec.width = static_cast<std::uint32_t>(image.cols);
    spec.height = static_cast<std::uint32_t>(image.rows);
    spec.samples = static_cast<std::uint16_t>(image.channels());
    spec.bits = 32;
    spec.sample_format = 3; // IEEE float
    spec.planar = 1;
    const cv::Mat packed = image.isContinuous() ? image : image.clone();
    const std::vector<unsigned char> pixels(packed.datastart, packed.dataend);
    std::filesystem::create_directories(root / "images");
    test_support::write_tiff(root / "images" / ("chart" + chartId + ".tif"), spec, pixels);
    std::filesystem::create_directories(root / "refdata");
    std::ofstream(root / "refdata" / ("ref" + chartId + ".txt"), std::ios::binary)
        << test_support::cgats_text(scene.reflectances);
}

// The demo scanner's segment width (channel image width), 4 segments of 3
// planes.
constexpr int SegmentWidth = 640;
constexpr int Channels = 12;

void WriteChartAndGeometry(const std::filesystem::path& root)
{
    const test_support::chart_scan chart = test_support::synthesise_scan(
        test_support::chart3_layout(SegmentWidth, 120), test_support::typical_displacements(Channels, SegmentWidth));
    const raster_descriptor_t& raw = chart.raw;
    test_support::tiff_spec spec;
    spec.width = static_cast<std::uint32_t>(raw.size.x);
    spec.height = static_cast<std::uint32_t>(raw.size.y);
    spec.samples = 3;
    spec.photometric = 2;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < raw.size.y; ++y) {
        const unsigned char* row = raw.data + static_cast<std::ptrdiff_t>(y) * (raw.line_pitch / 8);
        pixels.insert(pixels.end(), row, row + raw.size.x * 3);
    }
    std::filesystem::create_directories(root / "images");
    test_support::write_tiff(root / "images" / "chart_scan.tif", spec, pixels);

    const unsigned image = QVEX_CreateNewImage(raw.size.x, raw.size.y, raw.line_pitch / 8, SampleFormatU8, 3,
                                               ImageTypeRGB, 1.0f, 1.0f, raw.data);
    const unsigned transformation = QVEX_CalibrateTransformEx(image, 0, nullptr);
    const char* xml = transformation ? QVEX_SerializeTransform(transformation) : nullptr;
    if (!xml)
        throw std::runtime_error("the demo chart did not calibrate");
    const std::filesystem::path configuration =
        platform::JoinFolderName(platform::JoinFolderName(root, "Velmora"), "Vistaro");
    std::filesystem::create_directories(configuration);
    std::ofstream(configuration / "geometry.xml") << xml;
    QVEX_DeleteObject(transformation);
    QVEX_DeleteObject(image);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <demo root>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / "velmora" / "qxapi";
        constexpr int Rows = 12; // a twelve-channel condition
        constexpr int Width = 64;
        test_support::data_directory_spec spec;
        spec.qxapi_xml = test_support::qxapi_xml(
            {}, "    <white_reference id=\"paper\" type=\"static\" file=\"" + (folder / "white.tif").string() + "\"/>");
        spec.black_reference = test_support::black_reference_file(3, Width, std::vector<float>(3 * Width, 8.0f));
        spec.archive_name = "M2.DAT";
        const std::vector<std::vector<double>> flat(Rows, std::vector<double>(36, 1.0 / (Rows * 240.0)));
        // Matrices for every column of the demo scanner's segment.
        spec.archive_entries = {
            {std::to_string(SegmentWidth), test_support::matrix_text(flat), qxapi::MeasurementConditionPassword()}};
        spec.filter_name = "crosstalk A";
        test_support::set_flat_white_tiff(spec);
        std::filesystem::remove_all(folder);
        test_support::write_data_directory(folder, spec);

        const std::filesystem::path images = std::filesystem::path(argv[1]) / "images";
        std::filesystem::remove_all(images);
        std::filesystem::create_directories(images);
        constexpr int Patch = 48;
        WriteImage(test_support::rgb_patchwork(Patch), images / "patchwork_rgb.tif");
        WriteImage(test_support::multichannel_patchwork(Patch, 12), images / "patchwork_12_channels.tif");
        WriteImage(test_support::spectral_patchwork(Patch), images / "patchwork_spectral.tif");
        WriteImage(test_support::lab16_patchwork(Patch), images / "patchwork_lab.tif");
        WriteChart(argv[1]);
        WriteChartAndGeometry(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo tree: %s\n", error.what());
        return 1;
    }
    return 0;
}
