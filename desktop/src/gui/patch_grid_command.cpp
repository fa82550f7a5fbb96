// The image command that measures a grid of patches over the selection or
// the whole image, marks it in the display and writes one line per patch.
#include "gui/image_command_handlers.h"

#include <wx/window.h>

#include <qxapi/IConfiguration.h>

#include "core/exceptions.h"
#include "core/image_window.h"
#include "core/patch_grid.h"
#include "core/protocol.h"
#include "core/work.h"
#include "gui/application.h"
#include "gui/patch_grid_dialog.h"

namespace vistaro {

void MeasurePatches(ImageWindow& window)
{
    MeasurePatches(window, GetApplication().Configuration());
}

void MeasurePatches(ImageWindow& window, IConfiguration& configuration)
{
    const unsigned image = ImageOf(window);
    const raster_descriptor_t descriptor = *window.GetDescriptor();
    raster_display_t& display = DisplayOf(window);
    const PatchRect frame = PatchGridFrame(display.get_selection(), descriptor.size.x, descriptor.size.y);

    PatchGridSettings settings = LoadPatchGridSettings(configuration);
    wxWindow* parent = dynamic_cast<wxWindow*>(&window);
    PatchGridMeasurement dialog(parent ? parent : GetMainFrame().GetWindow(), "measure a grid of patches",
                                wxDefaultPosition, wxSize(538, 420));
    dialog.m_columns = settings.m_columns;
    dialog.m_rows = settings.m_rows;
    dialog.m_patchlimit = settings.m_patchlimit;
    dialog.m_override = settings.m_override;
    dialog.m_rowmajor = settings.m_rowmajor;
    dialog.m_append = settings.m_append;
    dialog.m_hull = settings.m_hull;
    dialog.m_outputfile = wxString::FromUTF8(settings.m_outputfile);
    if (dialog.ShowModal() != wxID_OK)
        return;
    settings = {dialog.m_columns, dialog.m_rows,   dialog.m_patchlimit, dialog.m_override,
                dialog.m_rowmajor, dialog.m_append, dialog.m_hull,       dialog.m_outputfile.utf8_string()};

    // A fine grid on a large image takes seconds, mostly for its overlay.
    // The job makes the grid and its overlay, averages and writes the file;
    // the display, the colorimetry window and the configuration are served
    // here afterwards.
    raster_overlay_t overlay;
    std::vector<std::vector<float>> spectra;
    RunInBackground(
        [&] {
            // The grid stays on the frame drawn, which may reach past the
            // image: what lies outside is not measured.
            const std::vector<PatchRect> grid =
                ComputePatchGrid(frame, settings.m_columns, settings.m_rows, PatchShrinkFactor, settings.m_rowmajor,
                                 settings.m_patchlimit);
            const std::vector<PatchRect> patches = ClipPatchesToImage(grid, descriptor.size.x, descriptor.size.y);
            if (patches.empty()) {
                const std::string reason = grid.empty() ? "patch grid not measured: no patches to measure"
                                                        : "patch grid not measured: no patch lies inside the image";
                g_protocol.Append(reason + "\n");
                throw VistaroException(reason, false);
            }
            for (const raster_overlay_t::element_t& element : PatchGridOverlay(patches))
                overlay.add_element(element);
            spectra = WritePatchMeasurements(image, patches, settings.m_outputfile, settings.m_hull, settings.m_append);
        },
        "please wait, measuring patches");
    display.set_overlay(overlay);
    ShowPatchSpectra(spectra);
    StorePatchGridSettings(configuration, settings);
}

} // namespace vistaro
