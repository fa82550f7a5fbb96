// The calibrator: from the channel images of a chart scan to a complete
// transformation of the chart it shows.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "rectify/rig.h"

namespace qxapi {

class IGeoCalibrator {
public:
    virtual ~IGeoCalibrator() = default;
    virtual std::shared_ptr<CRig> Calibrate(const ChannelImages& channels) = 0;
    virtual const char* GetLog() = 0;
};

class CGeoCalibrator : public IGeoCalibrator {
public:
    // Finds the markers of every channel (one thread each; the first
    // exception of a thread is rethrown once all have ended), recognises the
    // chart from channel 0 (chart 3 first, then chart 5) and calibrates its
    // model. Throws qxapi::Exception "no chart found" or "calibration process
    // failed: see log."; the log says more.
    std::shared_ptr<CRig> Calibrate(const ChannelImages& channels) override;
    // The log so far; owned by the calibrator.
    const char* GetLog() override;

private:
    std::ostringstream log_;
    std::string text_;
};

} // namespace qxapi
