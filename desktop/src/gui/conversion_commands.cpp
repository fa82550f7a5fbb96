// Image commands that convert or transform the window's image into new views,
// and the developer commands bound without a menu item.
#include "gui/image_command_handlers.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <qxapi/IImageManager.h>
#include <qxapi/IImageProcessing.h>
#include <qxapi/qxapi.h>

#include "core/image_window.h"
#include "core/view_manager.h"
#include "core/work.h"
#include "gui/application.h"
#include "gui/image_dialogs.h"

namespace vistaro {

namespace {

// The whole image: the library clamps the region.
constexpr int WholeImage = 100000000;

} // namespace

void ShowInNewView(unsigned image, const std::string& baseName)
{
    IViewManager& views = GetViewManager();
    const std::string key = views.NewImageWindow(baseName);
    views.ShowImage(image, key, 0);
}

void RunTestFunction2(ImageWindow& window)
{
    ImageProcessing().RunTestFunction(6, ImageOf(window));
}

void BlobGridAnalysis(ImageWindow& window)
{
    ImageProcessing().RunTestFunction(7, ImageOf(window));
}

void SimpleCanny(ImageWindow& window)
{
    ImageProcessing().DetectEdges(ImageOf(window));
}

void ConvertSampleType(ImageWindow& window)
{
    const unsigned image = ImageOf(window);
    ConvertDepthDialog dialog(GetMainFrame().GetWindow(), "convert image depth");
    if (dialog.ShowModal() != wxID_OK)
        return;
    ShowInNewView(ImageProcessing().ConvertSampleFormat(image, dialog.m_depth->GetSelection()), "converted image");
}

void TransformMultichannel(ImageWindow& window)
{
    const unsigned image = ImageOf(window);
    TransformMCDialog dialog(GetMainFrame().GetWindow(), "transform multichannel");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const unsigned job = QVEX_CreateJobDescriptor();
    int spectral = -1;
    int rgb = -1;
    if (dialog.m_spectral->GetSelection() == TransformMCDialog::FloatingPoint)
        spectral = QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, WholeImage, WholeImage);
    if (dialog.m_sRGB->GetSelection() == TransformMCDialog::FloatingPoint)
        rgb = QVEX_JobDescriptorAddRequest(job, RequestRGBClamped, 0, 0, WholeImage, WholeImage);
    QVEX_SetConfigurationString("meascondition", dialog.m_measCondition->GetValue().utf8_str());
    CWork<unsigned>([&] { return static_cast<unsigned>(QVEX_TransformMultichannel(image, job)); },
                    "please wait, transforming image");
    // The job stays: it refers to its results, which the views now own.
    if (spectral >= 0)
        ShowInNewView(QVEX_JobDescriptorGetResult(job, spectral), "spectral");
    if (rgb >= 0)
        ShowInNewView(QVEX_JobDescriptorGetResult(job, rgb), "sRGB");
}

void TransformSpectral(ImageWindow& window)
{
    const unsigned image = ImageOf(window);
    if (ImageStore().GetDescriptor(image).channels != 36) {
        wxMessageBox("operation requires a 36-channel input image", wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return;
    }
    ShowInNewView(ImageStore().SpectralToLab16(image), "Lab 16");
}

} // namespace vistaro
