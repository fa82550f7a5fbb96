// The patch-grid measurement without its windows: the frame rule, the grid
// of patches, the overlay elements that mark it, the averaging and the
// output file, and the settings kept in the desktop configuration.
#pragma once

#include <lattix/display.h>
#include <lattix/value_types.h>

#include <string>
#include <vector>

class IConfiguration;

namespace vistaro {

// Inclusive corners in image pixels.
using PatchRect = libutil::rectt_t<int>;

// Each patch covers the middle half of its grid cell in each direction.
inline constexpr double PatchShrinkFactor = 0.5;
// More patches than this are refused ("too many patches").
inline constexpr long long MaxPatchCount = 1000000;

// The settings under the keys "patchgridmeasurement.<member>".
struct PatchGridSettings {
    int m_columns = 10;
    int m_rows = 10;
    int m_patchlimit = -1;
    bool m_override = false;
    bool m_rowmajor = true;
    bool m_append = false;
    bool m_hull = false;
    std::string m_outputfile; // UTF-8
};

// Reads the eight keys: a stored text that does not convert is refused
// (StoredValue) and the default kept.
PatchGridSettings LoadPatchGridSettings(const IConfiguration& configuration);
// Writes them in the order columns, rows, limit, override, row major,
// append, hull, output file.
void StorePatchGridSettings(IConfiguration& configuration, const PatchGridSettings& settings);

// The frame of a selection: one at most 5 pixels wide or high (no selection
// included) gives the whole image, corners (0, 0) and (width, height).
PatchRect PatchGridFrame(const PatchRect& selection, int width, int height);

// How many patches a columns x rows grid gives with the limit (negative: no
// limit); 0 when columns or rows are not positive. Counted in 64 bits.
long long PatchCount(int columns, int rows, int limit);

// The patches of a columns x rows grid over the frame in measuring order
// (row by row or column by column), each the middle `factor` of its cell
// with truncated corners; at most `limit` of them when limit >= 0. Nothing
// for 0 columns or rows; more than MaxPatchCount throws the non-fatal
// VistaroException "too many patches".
std::vector<PatchRect> ComputePatchGrid(const PatchRect& frame, int columns, int rows, double factor, bool rowMajor,
                                        int limit);

// The patches that overlap a width x height image, in their order, each
// clipped to the image; patches wholly outside it are dropped.
std::vector<PatchRect> ClipPatchesToImage(const std::vector<PatchRect>& patches, int width, int height);

// Per patch a black rectangle over its corners and its number (from 1) at
// its centre, in patch order.
std::vector<raster_overlay_t::element_t> PatchGridOverlay(const std::vector<PatchRect>& patches);

// Why the measurement could not open the output file for writing, in the
// system's words ("Is a directory", "No such file or directory"), or "" when
// it could. Neither creates nor changes the file.
std::string PatchOutputUnwritable(const std::string& path);

// Averages every patch of the image and writes one line per patch to the
// file (appending or replacing): a spectral image (36 channels, organised
// spectral or multichannel) gives the 36 means / 255 and L*, a*, b* (D50);
// any other image its channel means, tab-separated. Whether the file can be
// written (PatchOutputUnwritable) is checked at the first line to write, so
// no line leaves it untouched; one that cannot throws the non-fatal
// VistaroException "unable to open '<path>': <reason>", also logged, and
// nothing is written anywhere. The lines go to the file once all are
// measured: replacing it whole (platform/replacement_file.h), so that a
// failed write keeps the earlier file as it was, or appended. A failed write
// throws the non-fatal VistaroException "patch grid results not written to
// <path>: <reason>" ("not appended to" when appending), also logged.
// A patch without an average gets a protocol line and no output line. The
// protocol says the results were written only once they are in the file.
// With `hull` the spectra come back for the colorimetry window (empty on a
// plain image). Touches no window, so it may run on a worker thread while
// the GUI thread leaves the image and the library alone.
std::vector<std::vector<float>> WritePatchMeasurements(unsigned image, const std::vector<PatchRect>& patches,
                                                       const std::string& path, bool hull, bool append);

// Hands measured spectra to the colorimetry window, when there are any and
// there is one; GUI thread.
void ShowPatchSpectra(const std::vector<std::vector<float>>& spectra);

} // namespace vistaro
