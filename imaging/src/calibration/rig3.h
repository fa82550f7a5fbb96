// The model of calibration chart 3: markers only. Every channel's
// displacement is a polynomial of the column fitted to the offsets of the
// markers it shares with the reference channel.
#pragma once

#include <vector>

#include "rectify/rig.h"

namespace qxapi {

class CRig3 : public CRig {
public:
    // Chart 3's set A, else set B: more than 11 of its 13 ids in channel 0.
    bool RecognizeChart(const CMarkerSet& channel0) override;
    std::string GetName() override;
    // The output size is channel image 0's. True when some channel has more
    // than 10 markers and every channel but the reference shares a marker
    // with it.
    bool Calibrate(const ChannelImages& channels, const std::vector<CMarkerSet>& markers,
                   std::ostream& log) override;
    // Rig XML: the model's form into the printer; a document read into this
    // (new) object, then the tables rebuilt with the current configuration.
    // The reader throws qxapi::Exception (code -1) for a document it refuses,
    // also for one whose reference channel has no markers or (with more than
    // one channel) shares none with any other channel.
    void Serialize(tinyxml2::XMLPrinter& printer) override;
    void DeSerialize(const char* xml) override;
    std::vector<ChannelFit>& GetChannelFits() override;
    // The output size (channel image 0 of the calibration scan).
    libutil::vector2t_t<int> GetImageSize() override;

    // Fits and tables from the marker sets, up to degree `rig3_accuracy`
    // (read at every call). A channel that shares no marker with the
    // reference keeps a zero fit, and a log line says so.
    virtual void ComputeFits(const std::vector<CMarkerSet>& markers, std::ostream& log);
    // Unused slots; both throw "not implemented".
    virtual void Reserved1();
    virtual void Reserved2();

    // Rewrites the tables (the output width each) from the fits.
    void SampleFits();

private:
    std::vector<ChannelFit> fits_;
    std::vector<CMarkerSet> markers_;
    libutil::vector2t_t<int> size_{0, 0};
    bool unmatched_ = false; // a channel without a shared marker in the last ComputeFits
};

} // namespace qxapi
