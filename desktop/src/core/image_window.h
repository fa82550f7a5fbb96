// An image window as the view manager and the image commands see it.
#pragma once

#include <boost/shared_ptr.hpp>

#include <lattix/display.h>

namespace vistaro {

class ImageWindow {
public:
    virtual ~ImageWindow() = default;
    // Shows the image; `displayImage` is an RGB image made for display
    // earlier, or 0.
    virtual void SetImage(const raster_descriptor_t* descriptor, unsigned displayImage) = 0;
    // The image's own descriptor (never the display image's); null before
    // the first SetImage.
    virtual const raster_descriptor_t* GetDescriptor() = 0;
    // The display image's descriptor, or null when there is none.
    virtual const raster_descriptor_t* GetDisplayDescriptor() = 0;
    virtual boost::shared_ptr<raster_display_t> GetDisplay() = 0;
    virtual void OnDisplayEvent(const raster_display_t& display, const raster_display_event_t& event) = 0;

    // Whether the image was never saved, or changed since it was opened from
    // or saved to a file: closing the window asks before it is discarded.
    bool IsUnsaved() const { return m_unsaved; }
    void SetUnsaved(bool unsaved) { m_unsaved = unsaved; }

private:
    bool m_unsaved = true;
};

} // namespace vistaro
