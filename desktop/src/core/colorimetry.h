// The colorimetry tool's interface: what the image windows, the patch-grid
// measurement and the main frame call of it.
#pragma once

#include <vector>

class wxWindow;

namespace vistaro {

class IColorimetry {
public:
    virtual ~IColorimetry() = default;
    virtual void Create(wxWindow* parent) = 0;
    virtual void Show() = 0;
    // Mode 1 picks (reference, protocol file, collected point); any other
    // value tracks.
    virtual void SetSpectrum(const std::vector<float>& spectrum, float scale, int mode) = 0;
    virtual void SetLab(const std::vector<float>& lab, int mode) = 0;
    virtual int* GetPickerSize(int size[2]) = 0;
    virtual int Reserved6() = 0;
    virtual void GetReference(double* L, double* a, double* b) = 0;
    virtual void Redo() = 0;
    virtual void ClearHistory() = 0;
    virtual bool IsTrackingEnabled() = 0;
    virtual void AddSpectra(const std::vector<std::vector<float>>& spectra) = 0;
    // The pointer's position measures nothing (the picker lies beside the
    // image, over an image of a kind the tool does not measure, or over no
    // image): no value is shown; the reference, the collected points and
    // the protocol file stay. The window starts so.
    virtual void ClearValues() = 0;
};

// The process's colorimetry object, or null while none exists.
IColorimetry* GetColorimetry();
// Installs the object (null removes it); the caller keeps ownership.
void SetColorimetry(IColorimetry* colorimetry);

} // namespace vistaro
