#include <qxapi/IApi.h>
#include <qxapi/IImageProcessing.h>
#include <qxapi/qxapi.h>

#include <wx/msgdlg.h>

#include "core/image_window.h"
#include "core/qxapi_binding.h"
#include "core/view_manager.h"
#include "gui/downmix_dialog.h"

namespace vistaro {

void Downmix12to3(ImageWindow& window)
{
    const unsigned image = ImageStore().HandleFromDescriptor(window.GetDescriptor());
    const raster_descriptor_t* descriptor = window.GetDescriptor();
    if (!descriptor || descriptor->channels != 12) {
        wxMessageBox("12-to-3 downmix requires a 12-channel input image", wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return;
    }
    MyDownmixDialog dialog;
    if (dialog.ShowModal() != wxID_OK)
        return;
    const unsigned result = ImageProcessing().Downmix(image, dialog.m_weights);
    IViewManager& views = GetViewManager();
    views.ShowImage(result, views.NewImageWindow("downmix"), 0);
}

} // namespace vistaro
