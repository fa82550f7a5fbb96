/*
 * Turns an image selection into a grid of patches, marks them on the image, averages each of them
 * and writes the averages to a file; the grid settings are kept under "patchgridmeasurement.*"
 * keys. The functions feed each other. PatchGridFrame picks the frame, ComputePatchGrid cuts the
 * frame into cells and shrinks each cell to a patch, ClipPatchesToImage keeps what lies on the
 * image, and PatchGridOverlay draws the result. WritePatchMeasurements gets each patch's averages
 * from the library, collects the lines in memory and writes them in one go, by appending or by
 * replacing the file. ShowPatchSpectra then hands the spectra gathered with `hull` to the
 * colorimetry window.
 */
#include "core/patch_grid.h"

#include <qxapi/IConfiguration.h>
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <platform/replacement_file.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/colorimetry.h"
#include "core/exceptions.h"
#include "core/image_region.h"
#include "core/protocol.h"
#include "core/qxapi_binding.h"
#include "core/stored_values.h"

namespace vistaro {

namespace {

const std::string KeyPrefix = "patchgridmeasurement.";
constexpr int SpectralBands = 36;

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

} // namespace

PatchGridSettings LoadPatchGridSettings(const IConfiguration& configuration)
{
    // A default-constructed PatchGridSettings supplies the fallback for every key that is missing
    // or refused.
    const PatchGridSettings defaults;
    PatchGridSettings s;
    s.m_columns = StoredValue<int>(configuration, KeyPrefix + "m_columns", defaults.m_columns);
    s.m_rows = StoredValue<int>(configuration, KeyPrefix + "m_rows", defaults.m_rows);
    s.m_patchlimit = StoredValue<int>(configuration, KeyPrefix + "m_patchlimit", defaults.m_patchlimit);
    s.m_override = StoredValue<bool>(configuration, KeyPrefix + "m_override", defaults.m_override);
    s.m_rowmajor = StoredValue<bool>(configuration, KeyPrefix + "m_rowmajor", defaults.m_rowmajor);
    s.m_append = StoredValue<bool>(configuration, KeyPrefix + "m_append", defaults.m_append);
    s.m_hull = StoredValue<bool>(configuration, KeyPrefix + "m_hull", defaults.m_hull);
    // The output path is read with GetValue directly rather than through StoredValue like the
    // other keys.
    s.m_outputfile = configuration.GetValue<std::string>(KeyPrefix + "m_outputfile", defaults.m_outputfile);
    return s;
}

void StorePatchGridSettings(IConfiguration& configuration, const PatchGridSettings& s)
{
    configuration.SetValue(KeyPrefix + "m_columns", s.m_columns);
    configuration.SetValue(KeyPrefix + "m_rows", s.m_rows);
    configuration.SetValue(KeyPrefix + "m_patchlimit", s.m_patchlimit);
    configuration.SetValue(KeyPrefix + "m_override", s.m_override);
    configuration.SetValue(KeyPrefix + "m_rowmajor", s.m_rowmajor);
    configuration.SetValue(KeyPrefix + "m_append", s.m_append);
    configuration.SetValue(KeyPrefix + "m_hull", s.m_hull);
    configuration.SetValue(KeyPrefix + "m_outputfile", s.m_outputfile);
}

PatchRect PatchGridFrame(const PatchRect& selection, int width, int height)
{
    // The difference is taken in 64 bits so that it cannot overflow an int, and the corners may
    // come in either order. The count is inclusive: x0 = 10 and x1 = 15 give 6 pixels and keep the
    // selection, while x1 = 14 gives 5 and falls back to the whole image.
    const long long selectedWidth = std::llabs(static_cast<long long>(selection.x1) - selection.x0) + 1;
    const long long selectedHeight = std::llabs(static_cast<long long>(selection.y1) - selection.y0) + 1;
    if (selectedWidth <= 5 || selectedHeight <= 5)
        return {0, 0, width, height};
    // The selection is returned with its corners as given, not reordered.
    return selection;
}

long long PatchCount(int columns, int rows, int limit)
{
    if (columns <= 0 || rows <= 0)
        return 0;
    // The product is taken in 64 bits: 100000 x 100000 gives 10^10, which no int holds.
    const long long count = static_cast<long long>(columns) * rows;
    // A limit of 0 gives no patches.
    return limit >= 0 ? std::min<long long>(limit, count) : count;
}

std::vector<PatchRect> ComputePatchGrid(const PatchRect& frame, int columns, int rows, double factor, bool rowMajor,
                                        int limit)
{
    const long long count = PatchCount(columns, rows, limit);
    if (count <= 0)
        return {};
    // The cap is checked before the reserve, so a huge count never allocates.
    if (count > MaxPatchCount)
        throw VistaroException("too many patches", false);

    // Cell sizes are fractional: a frame from 0 to 100 with 10 columns gives w = 10.
    const double w = static_cast<double>(frame.x1 - frame.x0) / columns;
    const double h = static_cast<double>(frame.y1 - frame.y0) / rows;
    std::vector<PatchRect> patches;
    patches.reserve(static_cast<std::size_t>(count));
    int c = 0;
    int r = 0;
    for (long long i = 0; i < count; ++i) {
        const double left = frame.x0 + c * w;
        const double right = frame.x0 + (c + 1) * w;
        const double top = frame.y0 + r * h;
        const double bottom = frame.y0 + (r + 1) * h;
        const double cx = (left + right) * 0.5;
        const double cy = (top + bottom) * 0.5;
        const double pw = factor * (right - left);
        const double ph = factor * (bottom - top);
        // For cell 0 with w = 10 and factor 0.5, the centre is 5 and pw is 5, so x0 = trunc(2.5) =
        // 2 and the right edge is 2 + 5 = 7.
        const int x0 = static_cast<int>(std::trunc(cx - pw * 0.5));
        const int y0 = static_cast<int>(std::trunc(cy - ph * 0.5));
        patches.push_back({x0, y0, x0 + static_cast<int>(std::trunc(pw)), y0 + static_cast<int>(std::trunc(ph))});
        // Row-major order advances the column first. With a limit, the last row or column may be
        // short: a 3 x 3 grid with a limit of 5 gives all of row 0 and the first two cells of row
        // 1.
        if (rowMajor) {
            if (++c == columns) {
                c = 0;
                ++r;
            }
        } else if (++r == rows) {
            r = 0;
            ++c;
        }
    }
    return patches;
}

std::vector<PatchRect> ClipPatchesToImage(const std::vector<PatchRect>& patches, int width, int height)
{
    std::vector<PatchRect> kept;
    kept.reserve(patches.size());
    for (const PatchRect& p : patches)
        if (const std::optional<PatchRect> inside = ClipToImage(p, width, height))
            kept.push_back(*inside);
    return kept;
}

std::vector<raster_overlay_t::element_t> PatchGridOverlay(const std::vector<PatchRect>& patches)
{
    std::vector<raster_overlay_t::element_t> elements;
    // Each patch gives two elements: its rectangle, then its number.
    elements.reserve(patches.size() * 2);
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const PatchRect& p = patches[i];
        raster_overlay_t::element_t rectangle{};
        rectangle.kind = element_rectangle;
        rectangle.rect = p;
        elements.push_back(rectangle);
        raster_overlay_t::element_t number{};
        number.kind = element_text;
        number.start = {(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2};
        // Numbers follow the order of the list passed in, so after clipping they count only the
        // patches that were kept.
        number.text = std::to_wstring(i + 1);
        elements.push_back(number);
    }
    return elements;
}

std::string PatchOutputUnwritable(const std::string& path)
{
    // Without creating or truncating; a pipe nobody reads is refused, not
    // waited for.
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (file >= 0) {
        ::close(file);
        return {};
    }
    // Any failure other than absence, such as lacking permission or naming a directory, is
    // reported as it is.
    if (errno != ENOENT)
        return Reason(errno);
    // No such file: its folder must exist and take new files.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent and is checked against the current directory.
    if (folder.empty())
        folder = ".";
    // Creating an entry needs both write and search permission on the folder; AT_EACCESS checks
    // with the effective ids.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Reason(errno);
    return {};
}

namespace {

// Appends the text to the file: the system's reason of the open, write or
// close that failed, else "".
std::string AppendToFile(const std::string& path, const std::string& text)
{
    // errno is cleared first so that a failing fopen that sets no errno is reported as EIO instead
    // of a stale code.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file)
        return Reason(errno ? errno : EIO);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The write error is saved before fclose can change errno.
    const int writeError = errno;
    errno = 0;
    // The file is closed even after a failed write, and that write failure is the one reported.
    const bool closed = std::fclose(file) == 0;
    if (!written)
        return Reason(writeError ? writeError : EIO);
    return closed ? std::string() : Reason(errno ? errno : EIO);
}

} // namespace

std::vector<std::vector<float>> WritePatchMeasurements(unsigned image, const std::vector<PatchRect>& patches,
                                                       const std::string& path, bool hull, bool append)
{
    const raster_descriptor_t descriptor = ImageStore().GetDescriptor(image);
    // Spectral organisation with another channel count is written as plain
    // means, so no spectrum is read past the channels there are.
    const bool spectral = descriptor.channels == SpectralBands &&
                          (descriptor.channel_org == org_spectral || descriptor.channel_org == org_multichannel);

    // The lines are written once all are measured: appended to the file, or
    // replacing it whole, so that a failed write leaves the earlier results
    // as they were. Whether the file can be written is checked at the first
    // line, so that nothing to write leaves it untouched and one that cannot
    // be written stops the measurement there.
    std::ostringstream lines;
    bool opened = false;
    // The writability check runs once, at the first line to be written. It throws before anything
    // touches the file, and every line goes to the in-memory buffer.
    const auto output = [&]() -> std::ostream& {
        if (!opened) {
            // An empty path is refused with the reason for ENOENT.
            const std::string refusal = path.empty() ? Reason(ENOENT) : PatchOutputUnwritable(path);
            if (!refusal.empty()) {
                const std::string text = "unable to open '" + path + "': " + refusal;
                g_protocol.Append(text + "\n");
                throw VistaroException(text, false);
            }
            opened = true;
        }
        return lines;
    };

    std::vector<std::vector<float>> spectra;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const PatchRect& p = patches[i];
        const float* means = QVEX_AverageImageRegion(image, p.x0, p.y0, p.x1, p.y1);
        // The protocol counts patches from 1, as the overlay numbers them.
        if (!means) {
            g_protocol.Printf("patch %zu: no average of the region\n", i + 1);
            continue;
        }
        if (spectral) {
            std::array<double, 3> xyz{};
            QVEX_SpectrumToXYZ(means, xyz.data());
            float L = 0, a = 0, b = 0;
            QVEX_XYZTOLab50(xyz[0], xyz[1], xyz[2], &L, &a, &b);
            std::ostream& line = output();
            for (int c = 0; c < SpectralBands; ++c)
                line << means[c] / 255.0 << '\t';
            line << L << '\t' << a << '\t' << b << '\n';
            if (hull)
                spectra.emplace_back(means, means + SpectralBands);
        } else {
            std::ostream& line = output();
            // Tabs go only between channels, so these lines have no trailing tab.
            for (int c = 0; c < descriptor.channels; ++c)
                line << (c ? "\t" : "") << means[c];
            line << '\n';
        }
    }
    // No line was written, so the file was never checked nor touched. The spectra are filled only
    // next to a written line, so here they are empty.
    if (!opened) {
        g_protocol.Append("patch grid results not written to " + path + ": no patch was averaged\n");
        return spectra;
    }
    std::string failure;
    if (append) {
        failure = AppendToFile(path, lines.str());
    } else {
        std::error_code reason;
        if (!platform::ReplaceFileContent(path, lines.str(), reason))
            failure = reason.message();
    }
    if (!failure.empty()) {
        const std::string text =
            (append ? "patch grid results not appended to " : "patch grid results not written to ") + path + ": " +
            failure;
        g_protocol.Append(text + "\n");
        throw VistaroException(text, false);
    }
    // Success is logged only after the text has reached the file.
    g_protocol.Append((append ? "patch grid results appended to " : "patch grid results written to ") + path + "\n");
    return spectra;
}

void ShowPatchSpectra(const std::vector<std::vector<float>>& spectra)
{
    // Nothing happens for empty spectra or when GetColorimetry gives no window.
    if (!spectra.empty())
        if (IColorimetry* colorimetry = GetColorimetry())
            colorimetry->AddSpectra(spectra);
}

} // namespace vistaro
