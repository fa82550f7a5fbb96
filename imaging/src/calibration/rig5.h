// The model of calibration chart 5: a band of markers above a field of
// dots. The markers give every channel a constant displacement (coarse
// stage); the dots, matched to the reference channel's through it, give
// the per-column polynomials (fine stage).
#pragma once

#include <vector>

#include "calibration/grid_blobs.h"
#include "rectify/rig.h"

namespace qxapi {

class CRig5 : public CRig {
public:
    // More than 0.4 of either chart-5 set in channel 0.
    bool RecognizeChart(const CMarkerSet& channel0) override;
    std::string GetName() override;
    // Coarse stage, then fine stage. False (with a log line) without
    // channel images; the fine stage's failures throw qxapi::Exception.
    bool Calibrate(const ChannelImages& channels, const std::vector<CMarkerSet>& markers,
                   std::ostream& log) override;
    // Rig XML: the model's form into the printer; a document read into this
    // (new) object, then the tables rebuilt with the current configuration.
    // The reader throws qxapi::Exception (code -1) for a document it refuses.
    void Serialize(tinyxml2::XMLPrinter& printer) override;
    void DeSerialize(const char* xml) override;
    std::vector<ChannelFit>& GetChannelFits() override;
    // The input size (channel image 0 of the calibration scan).
    libutil::vector2t_t<int> GetImageSize() override;

    // Keeps the markers; every table becomes `width` entries of the mean
    // offset of the markers the channel shares with the reference. True.
    bool CoarseCalibrate(const std::vector<CMarkerSet>& markers, int width, std::ostream& log);
    // The dots of every channel below and between its markers, then
    // FitGrids. The configuration keys rig5_* are read here.
    void FineCalibrate(const std::vector<CMarkerSet>& markers, const ChannelImages& channels);
    // Matches every channel's dots to the reference channel's (through the
    // current tables, the first reference dot within +-4 px), fits the
    // offsets over the column and samples them.
    void FitGrids();
    // Rewrites every non-reference table from its fits, with the manual
    // offsets on channels 0 to 2 and the scan direction.
    void SampleFits();

    // The dot centres per channel, in the order found.
    std::vector<std::vector<GridPoint>>& GetGrids() { return grids_; }

private:
    std::vector<ChannelFit> fits_;
    std::vector<std::vector<GridPoint>> grids_;
    libutil::vector2t_t<double> inputResolution_{0.0, 0.0}; // kept for the rig XML
    std::vector<CMarkerSet> markers_;
    libutil::vector2t_t<int> inputSize_{0, 0};
};

} // namespace qxapi
