// Plot windows: child frames that show one line plot, drawn by PLplot into
// an RGBA buffer and painted as a bitmap. A drawer decides what is plotted.
#pragma once

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>

#include <array>
#include <string>
#include <vector>

#include "core/plot_drawing.h"
#include "gui/child_frame.h"

class plstream;
class wxPaintEvent;
class wxSizeEvent;

namespace vistaro {

class ImageWindow;

class IChangeNotifySink {
public:
    virtual void Reserved0() {}
    virtual void NotifyChange(const std::vector<double>&) {}

protected:
    ~IChangeNotifySink() = default;
};

class PlotWindow : public IChangeNotifySink {
public:
    virtual void Export() = 0;
    virtual void CopyToClipboard() = 0;
    virtual void EditSettings() = 0;

protected:
    ~PlotWindow() = default;
};

class CDrawer {
public:
    virtual void Draw(plstream& stream) = 0;
    virtual void EditSettings() = 0;
    virtual ~CDrawer() = default;
};

// One 36-band spectrum; nothing fills it, so it starts at zero.
class CSpectrumDrawer final : public CDrawer {
public:
    void Draw(plstream& stream) override { DrawSpectrum(stream, m_spectrum); }
    // Message box "Error": "This plot has no configurable settings".
    void EditSettings() override;

private:
    std::array<double, 36> m_spectrum{};
};

// Per-channel intensity profiles; its title counts up per drawer made.
class CProfileDrawer final : public CDrawer {
public:
    explicit CProfileDrawer(std::vector<std::vector<double>> profiles);
    void Draw(plstream& stream) override { DrawProfiles(stream, m_plot); }
    // The settings dialog for the title and the axis labels.
    void EditSettings() override;
    const ProfilePlot& Plot() const { return m_plot; }

private:
    ProfilePlot m_plot;
};

class CPlotWindow final : public CChildFrameClass, public PlotWindow {
public:
    explicit CPlotWindow(const wxString& title);
    CPlotWindow(boost::shared_ptr<CDrawer> drawer, const wxString& title);

    // The save dialog "export plot"; ".pdf", ".png" and ".svg" files only
    // ("Unknown output file type."); a PLplot failure raises the non-fatal
    // "Error in plot module:\n" + message.
    void Export() override;
    // What Export does with the chosen path.
    void ExportTo(const wxString& path);
    // The rendered plot as a bitmap on the clipboard.
    void CopyToClipboard() override;
    void EditSettings() override;

    virtual wxWindow* Window() { return this; }
    virtual void Reserved() {}

    // Draws into the buffer; false (and, once per window, a protocol line)
    // when PLplot fails, the buffer then white.
    bool Render();
    const unsigned char* Buffer() const { return m_buffer.get(); }
    wxSize BufferSize() const { return {m_width, m_height}; }
    CDrawer& Drawer() { return *m_drawer; }

private:
    void InitRenderer();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    boost::shared_ptr<CDrawer> m_drawer;
    boost::shared_array<unsigned char> m_buffer;
    int m_width = 0;
    int m_height = 0;
    bool m_failureLogged = false;
};

// The selection's per-channel profiles (axis 1 horizontal, 0 vertical) of
// the window's image in a new "selection profile" window; the part of the
// selection over the image's edge is left out. A selection wholly outside
// the image opens no window: VistaroException "the selection lies outside
// the image" (not fatal).
void ShowSelectionProfile(ImageWindow& window, int axis);

// A plot window with a spectrum drawer; an empty title becomes "New plot
// window #<n>", n counting from 1. What the view manager's NewPlotWindow
// returns.
PlotWindow* NewSpectrumPlotWindow(const std::string& title);

} // namespace vistaro
