/*
 * Builds a static white reference from a white scan: it averages every column over all rows, per
 * channel, then smooths each channel's profile by fitting its two halves separately. The result is
 * written as XML text through a file replacement. CheckRowRange and RowRange let callers first cut
 * the scan down to a checked band of rows.
 */
#include "core/camera_reference_white.h"

#include <polyfit/polyfit.h>
#include <tinyxml2.h>

#include <platform/replacement_file.h>
#include <qxapi/IConfiguration.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>

#include "core/exceptions.h"
#include "raster_core/cpu_clones.h"

namespace vistaro {

namespace {

enum class SampleKind { Float32, Unsigned8, Unsigned16 };

// Classifies the sample type for the typed summing loops; any other encoding or depth throws.
SampleKind SampleKindOf(const raster_descriptor_t& raster)
{
    if (raster.sample_encoding == encoding_float && raster.bits_per_sample == 32)
        return SampleKind::Float32;
    if (raster.bits_per_sample == 8 && raster.sample_encoding == encoding_unsigned)
        return SampleKind::Unsigned8;
    if (raster.bits_per_sample == 16 &&
        (raster.sample_encoding == encoding_unsigned || raster.sample_encoding == encoding_signed))
        return SampleKind::Unsigned16;
    throw VistaroException(WithOrigin("Sample type unsupported", "white_reference", __LINE__), false);
}

// sums[j] += samples[j] for j below n, each sum widened to double as the
// loop adds it; built for AVX2 beside the baseline (the same additions in
// the same order).
template <typename Sample>
[[gnu::always_inline]] inline void AddRowTo(const Sample* __restrict samples, std::size_t n, double* __restrict sums)
{
    for (std::size_t j = 0; j < n; ++j)
        sums[j] += samples[j];
}

// sums[j] += the sample `stride` bytes times j after each row's start.
template <typename Sample>
void AddRows(const raster_descriptor_t& raster, std::ptrdiff_t stride, std::size_t columns, double* sums)
{
    // Picks the AVX2 clone of the row adder when kernel_forms allows it, otherwise the baseline
    // one; both give the same sums.
    const auto addRow = avx2_clones<AddRowTo<Sample>>::in(kernel_forms());
    for (int row = 0; row < raster.size.y; ++row) {
        const unsigned char* line = get_sl_pointer(raster, row);
        // The direct pointer loop needs samples that are packed and aligned to the sample type;
        // any other layout reads each sample through memcpy so that no misaligned access happens.
        if (stride == static_cast<std::ptrdiff_t>(sizeof(Sample)) &&
            reinterpret_cast<std::uintptr_t>(line) % alignof(Sample) == 0) {
            addRow(reinterpret_cast<const Sample*>(line), columns, sums);
        } else {
            for (std::size_t j = 0; j < columns; ++j) {
                Sample sample;
                std::memcpy(&sample, line + static_cast<std::ptrdiff_t>(j) * stride, sizeof sample);
                sums[j] += sample;
            }
        }
    }
}

// Column sums of `columns` samples per row, `stride` bytes apart.
void SumColumns(const raster_descriptor_t& raster, std::ptrdiff_t stride, std::size_t columns, double* sums)
{
    switch (SampleKindOf(raster)) {
    case SampleKind::Float32:
        AddRows<float>(raster, stride, columns, sums);
        break;
    case SampleKind::Unsigned8:
        AddRows<std::uint8_t>(raster, stride, columns, sums);
        break;
    case SampleKind::Unsigned16:
        AddRows<std::uint16_t>(raster, stride, columns, sums);
        break;
    }
}

std::vector<double> MeansOf(std::vector<double> sums, int rows)
{
    for (double& value : sums)
        value /= rows;
    return sums;
}

} // namespace

std::vector<double> ComputeColumnMeans(const raster_descriptor_t& channel)
{
    // Called only for its throw, so an unsupported type fails even when the data is null or the
    // width is zero.
    SampleKindOf(channel);
    const std::size_t width = static_cast<std::size_t>(std::max(channel.size.x, 0));
    std::vector<double> sums(width, 0.0);
    if (channel.data && width > 0)
        SumColumns(channel, channel.pixel_pitch / 8, width, sums.data());
    return MeansOf(std::move(sums), channel.size.y);
}

std::vector<std::vector<double>> ComputeAllColumnMeans(const raster_descriptor_t& image)
{
    SampleKindOf(image);
    const int channels = std::max(image.channels, 1);
    // Adjacent means interleaved samples with no gaps, so one pass can treat each row as width
    // times channels samples: with width 640 and 3 channels there are 1920 sums, and channel c of
    // column j sits at j*3+c.
    const bool adjacent = image.channel_pitch == image.bits_per_sample &&
                          image.pixel_pitch == channels * image.bits_per_sample;
    std::vector<std::vector<double>> means;
    // Planar or padded layouts are summed one channel descriptor at a time.
    if (!adjacent) {
        for (int c = 0; c < channels; ++c)
            means.push_back(ComputeColumnMeans(image.get_channel_descriptor(static_cast<unsigned>(c))));
        return means;
    }
    const std::size_t width = static_cast<std::size_t>(std::max(image.size.x, 0));
    std::vector<double> sums(width * static_cast<std::size_t>(channels), 0.0);
    if (image.data && !sums.empty())
        SumColumns(image, image.bits_per_sample / 8, sums.size(), sums.data());
    for (int c = 0; c < channels; ++c) {
        std::vector<double> channelSums(width);
        for (std::size_t j = 0; j < width; ++j)
            channelSums[j] = sums[j * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        means.push_back(MeansOf(std::move(channelSums), image.size.y));
    }
    return means;
}

// Only points at or above the threshold enter the fit, but the fitted curve then replaces every
// point, including those below it; a segment with no such point stays unchanged.
void FitProfileSegment(std::vector<double>& segment, const double& threshold)
{
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] >= threshold) {
            x.push_back(static_cast<double>(i));
            y.push_back(segment[i]);
        }
    }
    if (x.empty())
        return;
    qxapi::PolyFit fit;
    qxapi::FitPolynomial(fit, y.data(), x.data(), static_cast<int>(x.size()), 4);
    for (std::size_t i = 0; i < segment.size(); ++i)
        segment[i] = qxapi::EvaluatePolynomial(static_cast<double>(i), fit);
}

// The two halves are fitted independently; with an odd size the last value belongs to neither half
// and is kept, e.g. size 641 fits 0..319 and 320..639 and leaves 640.
void SmoothProfile(std::vector<double>& profile)
{
    const std::size_t half = profile.size() / 2;
    for (const std::size_t start : {std::size_t{0}, half}) {
        std::vector<double> segment(profile.begin() + static_cast<std::ptrdiff_t>(start),
                                    profile.begin() + static_cast<std::ptrdiff_t>(start + half));
        FitProfileSegment(segment, WhiteProfileThreshold);
        std::copy(segment.begin(), segment.end(), profile.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

std::vector<double> SmoothWhiteProfile(const raster_descriptor_t& channel)
{
    std::vector<double> profile = ComputeColumnMeans(channel);
    SmoothProfile(profile);
    return profile;
}

// One channel element per profile, holding its smoothed column means separated by tabs.
std::string WhiteReferenceText(const raster_descriptor_t& image)
{
    std::vector<std::vector<double>> profiles = ComputeAllColumnMeans(image);
    tinyxml2::XMLPrinter printer;
    printer.OpenElement("white_reference");
    printer.PushAttribute("channels", static_cast<int>(profiles.size()));
    printer.PushAttribute("columns", image.size.x);
    for (std::size_t c = 0; c < profiles.size(); ++c) {
        SmoothProfile(profiles[c]);
        std::string text;
        for (std::size_t j = 0; j < profiles[c].size(); ++j) {
            if (j > 0)
                text += '\t';
            text += IConfiguration::ToText(profiles[c][j]);
        }
        printer.OpenElement("channel");
        printer.PushAttribute("number", static_cast<int>(c));
        printer.PushText(text.c_str());
        printer.CloseElement();
    }
    printer.CloseElement();
    // CStrSize counts the terminating null, so one byte is dropped before the newline is appended.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1)) + "\n";
}

bool WriteWhiteReference(const raster_descriptor_t& image, const std::filesystem::path& path,
                         std::error_code& reason)
{
    return platform::ReplaceFileContent(path, WhiteReferenceText(image), reason);
}

// A negative end row or entireImage selects all rows if the image has any; otherwise the half-open
// span needs 0 <= start < end <= height, so start 110 and end 170 on height 200 give {110, 170},
// while end 210 gives no span.
std::optional<RowSpan> CheckRowRange(int startRow, int endRow, bool entireImage, int height)
{
    if (endRow < 0 || entireImage)
        return height > 0 ? std::optional<RowSpan>(RowSpan{0, height}) : std::nullopt;
    if (startRow < 0 || endRow <= startRow || endRow > height)
        return std::nullopt;
    return RowSpan{startRow, endRow};
}

// Keeps the full width and rows startRow to endRow - 1; the rows should come from a span that
// CheckRowRange accepted.
raster_descriptor_t RowRange(const raster_descriptor_t& image, int startRow, int endRow)
{
    return image.get_section_descriptor({0, startRow}, {image.size.x, endRow - startRow});
}

} // namespace vistaro
