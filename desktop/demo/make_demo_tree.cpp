// Writes the demo data tree the program starts on (scripts/run, the smoke
// test): <root>/velmora/qxapi with the library's settings, a black
// reference, the default measurement condition M2.DAT, a crosstalk filter
// and a white reference; <root>/images with a patchwork of known colours as
// an 8-bit RGB, a 12-channel float, a 36-band spectral and a 16-bit L*a*b*
// image, written by the library.
#include <test_support/data_directory_fixture.h>
#include <test_support/patchwork.h>
#include <test_support/reference_files.h>

#include <cstdio>
#include <exception>
#include <filesystem>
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
        spec.archive_entries = {{"16", test_support::matrix_text(flat), qxapi::MeasurementConditionPassword()}};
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
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo tree: %s\n", error.what());
        return 1;
    }
    return 0;
}
