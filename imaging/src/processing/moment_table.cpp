#include "processing/moment_table.h"

#include <opencv2/imgproc.hpp>

#include "processing/cv_samples.h"

namespace qxapi {

namespace {

constexpr int kWindow = 16;

double FirstHuInvariant(const cv::Mat& window)
{
    const cv::Moments m = cv::moments(window, false);
    return m.nu20 + m.nu02;
}

} // namespace

void WriteMomentTable(const raster_descriptor_t& d, std::ostream& out)
{
    const int half = d.size.x / 2;
    if (d.bits_per_sample != 8 || half - kWindow - 1 < 0 || d.size.y - kWindow - 1 < 0)
        return;

    // Channel 0 of both halves, as 8-bit samples over the image's memory
    // or a packed copy of the channel.
    const cv::Mat channel = ChannelMat(d, 0, CV_8U);
    for (int y = 0; y <= d.size.y - kWindow - 1; ++y)
        for (int x = 0; x <= half - kWindow - 1; ++x) {
            const cv::Mat left = channel(cv::Rect(x, y, kWindow, kWindow));
            const cv::Mat right = channel(cv::Rect(half + x, y, kWindow, kWindow));
            out << x << '\t' << y << '\t' << FirstHuInvariant(left) << '\t' << FirstHuInvariant(right)
                << "\t\r\n";
            out.flush();
        }
}

} // namespace qxapi
