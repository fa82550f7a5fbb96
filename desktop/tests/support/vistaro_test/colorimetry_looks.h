// The colorimetry window's controls as the screen shows them: the ones that
// are always greyed, the others, its labels, and which of them look
// different on two pictures of the screen. For the tests of the window under
// a box, in the GUI tests and in the started program.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/colorimetry_dialog.h"
#include "vistaro_test/screenshot.h"

namespace vistaro_test {

using NamedControls = std::vector<std::pair<std::string, wxWindow*>>;

inline NamedControls AlwaysGreyed(const vistaro::ColorimetryDialog& tool)
{
    return {{"shape", tool.m_shape},
            {"LMB: xy track", tool.m_xyTrack},
            {"xy hull", tool.m_xyHull},
            {"LMB: collect spectra", tool.m_collectSpectra},
            {"mode", tool.m_mode},
            {"set ref.", tool.m_setReference},
            {"clear collection", tool.m_clearCollection},
            {"export collection...", tool.m_exportCollection},
            {"clear track", tool.m_clearTrack}};
}

inline NamedControls Enabled(const vistaro::ColorimetryDialog& tool)
{
    return {{"delta E metric", tool.m_metric},     {"dE 1994 intent", tool.m_intent},
            {"size", tool.m_size},                 {"track spectrum", tool.m_trackSpectrum},
            {"working space", tool.m_workingSpace}, {"clear ref.", tool.m_clearReference},
            {"protocol file", tool.m_protocolFile}, {"row ID", tool.m_rowId},
            {"clear hull", tool.m_clearHull}};
}

// Where the screen shows a control.
inline wxRect ScreenPlace(wxWindow& window)
{
    return wxRect(window.GetScreenPosition(), window.GetSize());
}

// The window's labels (not its value fields, of fixed size), named by their
// text.
inline NamedControls Labels(wxWindow& window)
{
    NamedControls texts;
    for (wxWindow* child : window.GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) && !child->HasFlag(wxST_NO_AUTORESIZE))
            texts.emplace_back("\"" + child->GetLabel().utf8_string() + "\"", child);
        const NamedControls inner = Labels(*child);
        texts.insert(texts.end(), inner.begin(), inner.end());
    }
    return texts;
}

// The controls of both kinds and the labels: what keeps its look whatever
// box is up.
inline NamedControls ControlsAndLabels(vistaro::ColorimetryDialog& tool)
{
    NamedControls controls = AlwaysGreyed(tool);
    for (const NamedControls& more : {Enabled(tool), Labels(tool)})
        controls.insert(controls.end(), more.begin(), more.end());
    return controls;
}

// The names of the controls whose pixels differ between the two pictures,
// one per line; "" when every one looks the same on both.
inline std::string ChangedLooks(const wxImage& before, const wxImage& now, const NamedControls& controls)
{
    std::string changed;
    for (const auto& [name, control] : controls) {
        const wxRect place = ScreenPlace(*control);
        const wxRect shown = place.Intersect(wxRect(before.GetSize())).Intersect(wxRect(now.GetSize()));
        if (shown != place) {
            changed += name + ": not wholly on the screen\n";
            continue;
        }
        const wxImage a = before.GetSubImage(place);
        const wxImage b = now.GetSubImage(place);
        if (!std::equal(a.GetData(), a.GetData() + place.width * place.height * 3, b.GetData()))
            changed += name + "\n";
    }
    return changed;
}

// A probe of the screen's pictures (WriteScreenshotShowing): the window is
// shown painted and its controls and labels look as on the picture before,
// so that a change of their state has been drawn to its end (the toolkit
// animates some).
inline std::function<bool(const wxImage&)> ShownSteady(vistaro::ColorimetryDialog& tool)
{
    auto previous = std::make_shared<wxImage>();
    return [&tool, previous](const wxImage& screen) {
        const bool steady = previous->IsOk() && ChangedLooks(*previous, screen, ControlsAndLabels(tool)).empty();
        *previous = screen;
        return steady && ShowsPainted(screen, tool);
    };
}

} // namespace vistaro_test
