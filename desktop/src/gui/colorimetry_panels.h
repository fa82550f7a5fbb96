// The colorimetry window's spectrum strip and chromaticity diagram.
#pragma once

#include <wx/panel.h>

#include <vector>

#include "core/colorimetry_values.h"

namespace vistaro {

// The spectrum (0..255, 380 nm to 730 nm) as the area under its curve,
// each column in the colour of its wavelength; an empty one (nothing
// measured) leaves the strip blank.
class CSpectrumPanel final : public wxPanel {
public:
    CSpectrumPanel(wxWindow* parent, const wxSize& size = wxDefaultSize);

    void SetSpectrum(const std::vector<float>& spectrum) { m_spectrum = spectrum; }
    const std::vector<float>& Spectrum() const { return m_spectrum; }
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<float> m_spectrum = std::vector<float>(SpectrumBands, 0.0f);
};

// The CIE xy diagram with the current point as a cross (none while nothing
// is measured) and the hull of the collected points.
class CXYPanel final : public wxPanel {
public:
    static constexpr int Width = 200;
    static constexpr int Height = 225;

    explicit CXYPanel(wxWindow* parent);

    void SetPoint(double x, double y)
    {
        m_point = {x, y};
        m_hasPoint = true;
    }
    XYPoint Point() const { return m_point; }
    // No cross; Point keeps the last one.
    void ClearPoint() { m_hasPoint = false; }
    bool HasPoint() const { return m_hasPoint; }
    void SetHull(std::vector<XYPoint> hull) { m_hull = std::move(hull); }
    const std::vector<XYPoint>& Hull() const { return m_hull; }
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);

    XYPoint m_point{0.3333, 0.3333};
    bool m_hasPoint = true;
    std::vector<XYPoint> m_hull;
};

} // namespace vistaro
