// The geometric transformation of the camera's channels (a "rig").
//
// A rig holds one WarpTable per channel: output column j, row i of channel k
// comes from the channel image's position (j + dx[j], i + dy[j]), with
// (dx, dy) = tables[k][j]. The reference channel, min(7, n - 1) of n, has an
// all-zero table. The chart models (chart 3, chart 5) derive from CRig and
// supply recognition, calibration and the rig XML; splitting a raw scan and
// rectifying it are shared by all models.
//
// Rigs are made with new, held by std::shared_ptr and never changed once
// registered (transformation_registry.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>
#include <polyfit/polyfit.h>

#include "aruco/marker_set.h"

struct WhiteReference;

namespace tinyxml2 {
class XMLPrinter;
}

namespace qxapi {

// One (dx, dy) per column of the channel image the rig was calibrated on.
using WarpTable = std::vector<libutil::vector2t_t<double>>;

// A packed one-channel image cut from a raw scan (split_raw.h). Owned by the
// caller of the split.
using ChannelImage = std::shared_ptr<image_t>;
using ChannelImages = std::vector<ChannelImage>;

// The displacement fits of one channel over the column x.
struct ChannelFit {
    PolyFit dx;
    PolyFit dy;
};

class CRig {
public:
    virtual ~CRig() = default;

    // Chart models --------------------------------------------------------

    // True when the markers of channel 0 show this model's chart.
    virtual bool RecognizeChart(const CMarkerSet& channel0) = 0;
    virtual std::string GetName() = 0;
    // Fills the tables (and the model's own data) from a chart scan; false
    // when the calibration fails, with the reason written to `log`.
    virtual bool Calibrate(const ChannelImages& channels, const std::vector<CMarkerSet>& markers,
                           std::ostream& log) = 0;
    virtual void Serialize(tinyxml2::XMLPrinter& printer) = 0;
    // Throws on a text the model cannot take.
    virtual void DeSerialize(const char* xml) = 0;
    virtual std::vector<ChannelFit>& GetChannelFits() = 0;

    // Shared by all models ------------------------------------------------

    virtual const std::vector<WarpTable>& GetWarpTables();

    // Quick 8-bit RGB preview of the third sensor segment (channels 6, 7, 8)
    // into `output`, an 8-bit image of at least 3 channels, W / 4 wide and
    // H * rx / ry high for a raw scan W x H of resolution rx x ry. Inputs
    // that do not suit (CanMakeFastRGB, or another output size) throw
    // qxapi::Exception; the output is cleared before it is written.
    // `horizontalflip` mirrors it. fast_rgb.cpp.
    virtual void TransformToFastRGB(const raster_descriptor_t& raw, const raster_descriptor_t& output);

    // Rectifies the channel images (all of one size, 32-bit float or 8-bit
    // unsigned) into one new packed multichannel image (channel_org 13),
    // stores it in `result` and returns it. Then: the white reference's
    // shading when it comes after the geometric transform (a null reference
    // means no shading), `autocrop`, `horizontalflip`, `verticalflip`. Inputs
    // it cannot rectify (a table count that differs from the channel count,
    // more than 16 channels, tables shorter than the channel width, mixed or
    // other sample formats) give a log line and an empty result. Exceptions
    // of the channel threads reach the caller once all threads ended.
    // rectification.cpp.
    virtual std::shared_ptr<image_t> CreateMultichannel(std::shared_ptr<image_t>& result,
                                                        const ChannelImages& channels,
                                                        WhiteReference* whiteReference);

    // {x0, 0, x1, 0}: the columns every rectified channel covers.
    virtual libutil::rectt_t<int> GetNetImageRect();

    // Size of the channel images the rig was calibrated on (channel image 0).
    virtual libutil::vector2t_t<int> GetImageSize() = 0;

protected:
    CRig() = default;
    CRig(const CRig&) = default;
    CRig& operator=(const CRig&) = default;

    std::vector<WarpTable> warp_tables_;
};

} // namespace qxapi
