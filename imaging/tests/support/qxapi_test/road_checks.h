// Independent formulas and sample reads shared by the raw-scan road tests.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <lattix/raster_descriptor.h>

#include <qxapi/qxapi_images.h>

#include "base/config_store.h"
#include "colour/colorimetry.h"
#include "colour/measurement_conditions.h"
#include "references/black_reference.h"
#include "references/white_reference.h"
#include "test_support/archive_writer.h"
#include "test_support/raw_scan_synth.h"
#include "test_support/reference_files.h"
#include "test_support/scratch_dir.h"

namespace road_checks {

// CIE L*a*b* companding: f(t) of CIE 15 with the exact constants.
inline double LabF(double t)
{
    const double e = 216.0 / 24389.0;
    const double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// One sample of a raster, read through its pitches.
template <typename T>
T SampleAt(const raster_descriptor_t& d, int x, int y, int c)
{
    T v;
    std::memcpy(&v, d.data + y * (d.line_pitch / 8) + x * (d.pixel_pitch / 8) + c * (d.channel_pitch / 8), sizeof v);
    return v;
}

// The scan's dark levels as a black reference holds them: 3 planes of the
// raw width, plane after plane.
inline std::vector<float> DarkPlanes(const test_support::raw_scan& scan)
{
    const test_support::raw_scan_layout& l = scan.layout;
    const int width = l.segments * l.segment_width;
    std::vector<float> dark;
    dark.reserve(static_cast<std::size_t>(3 * width));
    for (int p = 0; p < 3; ++p)
        for (int x = 0; x < width; ++x)
            dark.push_back(static_cast<float>(scan.dark(x / l.segment_width, p, x % l.segment_width)));
    return dark;
}

// The scan's dark levels as the default black reference (3 planes x raw
// width, from a file in `dir`).
inline void LoadScanBlackReference(const test_support::raw_scan& scan, const test_support::scratch_dir& dir)
{
    const int width = scan.layout.segments * scan.layout.segment_width;
    const auto black = dir.write_file("black.ref", test_support::black_reference_file(3, width, DarkPlanes(scan)));
    qxapi::SetConfigString("BR_default_file", black.string());
    qxapi::LoadDefaultBlackReference(dir.path().string());
}

// Registers the scan's 8-bit RGB raw image, borrowing its memory.
inline unsigned RegisterScan(test_support::raw_scan& scan)
{
    const test_support::raw_scan_layout& l = scan.layout;
    const int width = l.segments * l.segment_width;
    return QVEX_CreateNewImage(width, l.height, width * 3, SampleFormatU8, 3, ImageTypeRGB, static_cast<float>(l.res_x),
                               static_cast<float>(l.res_y), scan.raw_memory.data());
}

// The references and colour set-up of a flat road over the scan: its black
// reference, dynamic shading on its white band (rows band_top..band_bottom
// at 10 px/mm; the sync position is 0 without a marker search) before the
// transform, and the measurement condition "ROAD" whose every band is 255 x
// (mean channel level) / targetLevel.
inline void SetUpFlatRoad(const test_support::raw_scan& scan, const test_support::scratch_dir& dir, int channels,
                          double targetLevel)
{
    const test_support::raw_scan_layout& l = scan.layout;
    LoadScanBlackReference(scan, dir);
    qxapi::SetConfigString("dynamicshading", "before geo. transform");
    qxapi::SetConfigDouble("whiterefstart", l.band_top / 10.0);
    qxapi::SetConfigDouble("whiterefend", (l.band_bottom - 1) / 10.0);
    qxapi::CreateDefaultWhiteReference();
    qxapi::InitColorimetry();
    const qxapi::Matrix flat(channels, qxapi::MatrixRow(36, 1.0 / (channels * targetLevel)));
    test_support::write_zip_archive(dir.path() / "ROAD.DAT",
                                    {{std::to_string(l.segment_width), test_support::matrix_text(flat), ""}});
    qxapi::LoadMeasurementConditions(dir.path().string());
    qxapi::SetConfigString("meascondition", "ROAD");
}

} // namespace road_checks
