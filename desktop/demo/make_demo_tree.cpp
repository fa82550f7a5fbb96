// Writes the demo data tree the program starts on (scripts/run, the smoke
// test): <root>/velmora/qxapi with the library's settings, the default
// measurement condition M2.DAT, a crosstalk filter and the demo scanner's
// black and white references (its dark levels and its white target, column
// by column, so that dark and shading correction fit its scans);
// <root>/images with a patchwork of known colours as an 8-bit RGB, a
// 12-channel float, a 36-band spectral and a 16-bit L*a*b* image, written
// by the library; a twelve-channel chart scan with its chart barcode and, in
// <root>/refdata, the chart's CGATS reference, for a colour calibration from
// a local folder; a synthetic chart scan of the demo scanner's segment layout
// and the program's configuration folder with the geometry.xml calibrated
// from it and settings that correct the demo scans for dark and shading.
#include <test_support/cgats_file.h>
#include <test_support/chart_synth.h>
#include <test_support/colour_chart_scene.h>
#include <test_support/data_directory_fixture.h>
#include <test_support/ean13.h>
#include <test_support/image_file_fixture.h>
#include <test_support/patchwork.h>
#include <test_support/raw_scan_synth.h>
#include <test_support/reference_files.h>

#include <platform/folders.h>

#include <qxapi/qxapi.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/measurement_conditions.h"
#include "demo_scan.h"
#include "store/image_store.h"

namespace {

// The program's configuration folder, <root>/Velmora/Vistaro.
std::filesystem::path ConfigurationFolder(const std::filesystem::path& root)
{
    return platform::JoinFolderName(platform::JoinFolderName(root, "Velmora"), "Vistaro");
}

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

void WriteChartAndGeometry(const std::filesystem::path& root)
{
    const test_support::chart_scan chart = test_support::synthesise_scan(
        test_support::chart3_layout(demo::SegmentWidth, 120),
        test_support::typical_displacements(demo::Channels, demo::SegmentWidth));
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
    const std::filesystem::path configuration = ConfigurationFolder(root);
    std::filesystem::create_directories(configuration);
    std::ofstream(configuration / "geometry.xml") << xml;
    QVEX_DeleteObject(transformation);
    QVEX_DeleteObject(image);
}

// The demo scanner's dark level of every raw column and plane, as the
// default black reference file.
std::string DemoBlackReference(const test_support::raw_scan& scanner)
{
    const int perSegment = scanner.samples_per_segment();
    const int width = scanner.layout.segments * perSegment;
    std::vector<float> values;
    for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < width; ++x)
            values.push_back(static_cast<float>(scanner.dark(x / perSegment, plane, x % perSegment)));
    return test_support::black_reference_file(3, width, values);
}

// The demo scanner's white target after dark correction (white level x
// gain of every raw column and plane): the static white reference.
void WriteDemoWhiteReference(const test_support::raw_scan& scanner, const std::filesystem::path& path)
{
    const int perSegment = scanner.samples_per_segment();
    test_support::test_raster white(scanner.layout.segments * perSegment, 2, 3, 32, test_support::layout::interleaved,
                                    encoding_float);
    white.desc.channel_org = org_rgb;
    test_support::fill_column_target(
        white,
        [&scanner, perSegment](int plane, int x) {
            return scanner.layout.white_level * scanner.gain(x / perSegment, plane, x % perSegment);
        },
        0.0);
    WriteImage(white, path);
}

// The transformation settings of the demo: dark correction and the static
// white reference's shading correction before the geometric transform.
void WriteSettings(const std::filesystem::path& root)
{
    const std::filesystem::path folder = ConfigurationFolder(root);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "vistaro.xml") << "<?xml version=\"1.0\"?>\n<Configuration>\n"
                                             "  <parameter name=\"m_darkcorr\" value=\"1\"/>\n"
                                             "  <parameter name=\"m_dynamicwr\" value=\"1\"/>\n"
                                             "</Configuration>\n";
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
        // Named relative to the data directory, so that a copied or moved
        // tree reads its own file.
        const std::string white = "white.tif";
        // Shading band of the dynamic reference: the scans' white band,
        // rows 110 to 170 at 10 pixels per millimetre (no sync marker search).
        test_support::data_directory_spec spec;
        spec.qxapi_xml = test_support::qxapi_xml(
            {{"WR_default_file", white}, {"whiterefstart", "11"}, {"whiterefend", "16.9"}},
            "    <white_reference id=\"white target\" type=\"static\" file=\"" + white + "\"/>");
        test_support::raw_scan scanner;
        scanner.layout = demo::ScanLayout();
        spec.black_reference = DemoBlackReference(scanner);
        spec.archive_name = "M2.DAT";
        // A channel at the shading target level 240 gives the band value 255
        // (reflectance 1) for every column of the demo scanner's segment.
        constexpr int Rows = demo::Channels;
        const std::vector<std::vector<double>> flat(Rows, std::vector<double>(36, 1.0 / (Rows * 240.0)));
        spec.archive_entries = {{std::to_string(demo::SegmentWidth), test_support::matrix_text(flat),
                                 qxapi::MeasurementConditionPassword()}};
        spec.filter_name = "crosstalk A";
        std::filesystem::remove_all(folder);
        test_support::write_data_directory(folder, spec);
        WriteDemoWhiteReference(scanner, folder / white);
        WriteSettings(argv[1]);

        const std::filesystem::path images = std::filesystem::path(argv[1]) / "images";
        std::filesystem::remove_all(images);
        std::filesystem::create_directories(images);
        constexpr int Patch = 48;
        WriteImage(test_support::rgb_patchwork(Patch), images / "patchwork_rgb.tif");
        WriteImage(test_support::multichannel_patchwork(Patch, demo::Channels), images / "patchwork_12_channels.tif");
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
