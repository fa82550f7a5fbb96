// Progress of image loading and saving, implemented by the host.
//
// The caller owns the receiver and keeps it alive during the load or save
// it is passed to. Its operations are called on the thread that loads or
// saves; the receiver keeps the values for whoever waits on that thread.
// Not deleted through this interface.
#pragma once

#include <cstdint>

class IProgressReceiver {
public:
    // The share of the work done in percent (0 to 100).
    virtual void SetProgress(const double& percent) = 0;

    // Once a save has put its file in place: how many samples the file
    // holds as -2000 in place of the image's values (a TIFF file of float
    // samples marks each one outside +-1000 or not a number; the image
    // keeps them). A receiver that does not ask ignores it.
    virtual void SetMarkedSamples(const std::uint64_t& /*count*/) {}

protected:
    IProgressReceiver() = default;
    ~IProgressReceiver() = default;
    IProgressReceiver(const IProgressReceiver&) = default;
    IProgressReceiver& operator=(const IProgressReceiver&) = default;
};
