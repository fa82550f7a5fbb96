// The marker detector handed to the host by QVEXPRIVATE(2).
//
// The order of the virtual operations is the interface with the host
// program: append, never reorder. The object is static, has no state and
// lives as long as the library; the host never creates or deletes it.
#pragma once

#include <vector>

class IMarkerDetector {
public:
    // One entry per marker, each a list of plain values.
    using MarkerList = std::vector<std::vector<double>>;

    // The marker list. Nothing ever adds to it: it is always empty.
    virtual const MarkerList& GetMarkerList() = 0;

    // Does nothing.
    virtual void Reset() = 0;

protected:
    IMarkerDetector() = default;
    ~IMarkerDetector() = default;
    IMarkerDetector(const IMarkerDetector&) = default;
    IMarkerDetector& operator=(const IMarkerDetector&) = default;
};
