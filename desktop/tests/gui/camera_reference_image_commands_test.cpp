/*
 * Checks that the black- and white-reference image commands are bound by name in the image command
 * table and that, run on an image window while no main frame exists, each throws a fatal
 * VistaroException. StoreImageWindow gives the handlers a window whose descriptor comes from the
 * store and stubs out its display.
 */
#include "gui/image_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/exceptions.h"
#include "core/image_window.h"
#include "stored_image.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// An image window showing one stored image.
class StoreImageWindow final : public vistaro::ImageWindow {
public:
    // Keeps a pointer into the store's descriptor, so the stored image must outlive the window.
    explicit StoreImageWindow(unsigned handle) : m_descriptor(&gui_test::Store().GetDescriptor(handle)) {}
    void SetImage(const raster_descriptor_t*, unsigned) override {}
    const raster_descriptor_t* GetDescriptor() override { return m_descriptor; }
    const raster_descriptor_t* GetDisplayDescriptor() override { return nullptr; }
    boost::shared_ptr<raster_display_t> GetDisplay() override { return {}; }
    void OnDisplayEvent(const raster_display_t&, const raster_display_event_t&) override {}

private:
    const raster_descriptor_t* m_descriptor;
};

// A linear search of the command table by name; an unbound name throws instead of giving a
// reference to nothing.
const vistaro::ImageCommand& Command(const std::string& name)
{
    const auto& commands = vistaro::ImageCommands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const vistaro::ImageCommand& c) { return name == c.command; });
    if (found == commands.end())
        throw std::runtime_error("unbound: " + name);
    return *found;
}

TEST(CameraReferenceImageCommands, BoundAndEndingWithoutAMainFrame)
{
    gui_test::StoredImage image(test_raster(4, 2, 3, 8, layout::interleaved));
    StoreImageWindow window(image.handle);
    for (const char* name : {"computebrfromimage", "computewrfromimage"}) {
        try {
            Command(name).handler(window);
            // Reached only where the handler returns without throwing.
            ADD_FAILURE() << name;
        } catch (const vistaro::VistaroException& error) {
            EXPECT_EQ(error.message, "Main frame reference requested but frame not yet created! Will now exit.");
            EXPECT_TRUE(error.fatal);
        }
    }
}

} // namespace
