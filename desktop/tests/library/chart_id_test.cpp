// The chart id read from rendered EAN-13 codes through the library's store
// and sample conversion.
#include "core/chart_id.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "test_support/ean13.h"
#include "test_support/raster_mat.h"
#include "vistaro_test/protocol_lines.h"

namespace {

// Each test adds and removes its own images through this store, so comparing its handle lists
// shows whether DetectChartId leaves images behind.
IImageManager& Store()
{
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

struct Symbol {
    std::string digits; // 12 (check digit added) or 13
    int x;
};

struct ChartCase {
    const char* name;
    int depth;
    int channels;
    std::vector<Symbol> symbols; // drawn into channel channels / 2, rows 10..69
    std::string id;
};

// An image of paper (200 in every channel) with the codes in the scanned
// channel; 16-bit levels stay below 256 (the conversion saturates).
cv::Mat Render(const ChartCase& c)
{
    cv::Mat image(80, 700, CV_MAKETYPE(c.depth, c.channels));
    image.reshape(1).setTo(200);
    for (const Symbol& symbol : c.symbols)
        test_support::draw_ean13(image, c.channels / 2, symbol.digits, symbol.x, 10, 60, 20.0, 230.0);
    return image;
}

TEST(ChartId, FromRenderedBarcodes)
{
    // An id is expected only for the prefix 291736 and is the six digits after it: "291736123456"
    // gives "123456". Every other prefix, a leading 0 and an image without a code all give "".
    const ChartCase cases[] = {
        {"12 channels, 8 bit", CV_8U, 12, {{"291736123456", 20}}, "123456"},
        {"13 channels, 16 bit", CV_16U, 13, {{"291736654321", 20}}, "654321"},
        {"1 channel", CV_8U, 1, {{"291736000042", 20}}, "000042"},
        {"another prefix", CV_8U, 12, {{"401234567890", 20}}, ""},
        {"leading 0 (UPC-A)", CV_8U, 12, {{"029173612345", 20}}, ""},
        {"ISBN-13", CV_8U, 12, {{"978316148410", 20}}, ""},
        {"no code", CV_8U, 12, {}, ""},
    };
    for (const ChartCase& c : cases) {
        cv::Mat image = Render(c);
        raster_descriptor_t descriptor = test_support::mat_descriptor(image);
        descriptor.channel_org = org_multichannel;
        const unsigned handle = Store().AddImage(descriptor);
        // Taken after AddImage, so any image DetectChartId adds on its own must be gone again when
        // it returns.
        const std::vector<unsigned> before = Store().GetHandles();
        EXPECT_EQ(vistaro::DetectChartId(handle), c.id) << c.name;
        EXPECT_EQ(Store().GetHandles(), before) << c.name;
        const std::string log = vistaro_test::TakeProtocol();
        if (!c.symbols.empty()) {
            const std::string digits = c.symbols[0].digits;
            const std::string code = digits + test_support::ean13_check_digit(digits);
            // The decoded code is the twelve digits plus their check digit. For a leading 0 the
            // log is searched for the code without that 0, and the match must end in a closing
            // quote and a newline.
            EXPECT_NE(log.find(code.substr(code[0] == '0' ? 1 : 0) + "\"\n"), std::string::npos) << c.name << log;
            // Whenever a code was drawn, the protocol must begin with a "decoded " line.
            EXPECT_EQ(log.rfind("decoded ", 0), 0u) << c.name << log;
        } else {
            // With no code drawn, DetectChartId writes nothing to the protocol.
            EXPECT_EQ(log, "") << c.name;
        }
        Store().RemoveImage(handle);
    }
}

TEST(ChartId, TheLastEan13InTheDecodersOrderWins)
{
    // A chart code at x 20 and a code with another prefix at x 360, both in the same image.
    ChartCase c{"two codes", CV_8U, 12, {{"291736111111", 20}, {"401234567890", 360}}, ""};
    cv::Mat image = Render(c);
    raster_descriptor_t descriptor = test_support::mat_descriptor(image);
    const unsigned handle = Store().AddImage(descriptor);
    const std::string id = vistaro::DetectChartId(handle);
    const std::string log = vistaro_test::TakeProtocol();
    const std::size_t ours = log.find("decoded EAN-13 symbol \"2917361111116\"\n");
    const std::size_t other = log.find("decoded EAN-13 symbol \"4012345678901\"\n");
    ASSERT_NE(ours, std::string::npos) << log;
    ASSERT_NE(other, std::string::npos) << log;
    // The chart id "111111" is expected only if the chart code's line comes later in the log than
    // the other code's line; otherwise the result is "".
    EXPECT_EQ(id, ours > other ? "111111" : "") << log;
    Store().RemoveImage(handle);
}

TEST(ChartId, CodeTextsAcceptedAsChartCodes)
{
    EXPECT_EQ(vistaro::ChartIdFromCode("2917361234565"), "123456");
    // Twelve digits without the check digit, a '/' in place of a digit, non-ASCII bytes and a
    // first digit of 3 are all rejected with "".
    EXPECT_EQ(vistaro::ChartIdFromCode("291736123456"), "");
    EXPECT_EQ(vistaro::ChartIdFromCode("29173612345/5"), "");
    EXPECT_EQ(vistaro::ChartIdFromCode("2917361234\xC3\xA9"), "");
    EXPECT_EQ(vistaro::ChartIdFromCode("3917361234565"), "");
}

TEST(ChartId, AnUnknownHandleThrowsAndLeavesTheStoreAsItWas)
{
    const std::vector<unsigned> before = Store().GetHandles();
    EXPECT_THROW(vistaro::DetectChartId(987654), IImageManager::Exception);
    EXPECT_EQ(Store().GetHandles(), before);

    // A refused conversion (16-bit float samples) after the view was added.
    cv::Mat image(20, 20, CV_16UC(12));
    image.reshape(1).setTo(1);
    raster_descriptor_t descriptor = test_support::mat_descriptor(image);
    // The 16-bit samples are described as float, so the sample conversion inside DetectChartId
    // throws.
    descriptor.sample_encoding = encoding_float;
    const unsigned handle = Store().AddImage(descriptor);
    const std::vector<unsigned> with = Store().GetHandles();
    EXPECT_ANY_THROW(vistaro::DetectChartId(handle));
    // Even when DetectChartId throws, the store must hold only the image the test added.
    EXPECT_EQ(Store().GetHandles(), with);
    Store().RemoveImage(handle);
}

} // namespace
