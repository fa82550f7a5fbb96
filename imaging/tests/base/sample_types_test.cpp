// The one dispatch from a descriptor's sample format to a typed kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <qxapi/qxapi_images.h>

#include "base/sample_types.h"

namespace {

using qxapi::DispatchSampleType;
using qxapi::SampleType;

raster_descriptor_t Format(int bits, std::uint32_t encoding)
{
    raster_descriptor_t d({2, 2}, 1);
    d.bits_per_sample = bits;
    d.sample_encoding = encoding;
    return d;
}

// What a kernel sees of its sample type.
struct Seen {
    int bytes;
    bool is_signed;
    bool is_float;
    bool operator==(const Seen&) const = default;
};

template <typename T>
Seen SeenOf()
{
    return {static_cast<int>(sizeof(T)), std::is_signed_v<T>, std::is_floating_point_v<T>};
}

TEST(SampleTypeDispatch, EveryFormatReachesTheKernelOfItsType)
{
    // The ApiSampleFormat table: code, bits per sample, encoding, type.
    struct Case {
        int code;
        int bits;
        std::uint32_t encoding;
        Seen seen;
    };
    const Case cases[] = {
        {0, 8, encoding_unsigned, {1, false, false}},  {1, 8, encoding_signed, {1, true, false}},
        {2, 16, encoding_unsigned, {2, false, false}}, {3, 16, encoding_signed, {2, true, false}},
        {4, 32, encoding_unsigned, {4, false, false}}, {5, 32, encoding_signed, {4, true, false}},
        {6, 32, encoding_float, {4, true, true}},
    };
    for (const Case& c : cases) {
        const raster_descriptor_t d = Format(c.bits, c.encoding);
        EXPECT_EQ(qxapi::ExactSampleFormat(d), c.code);
        const Seen seen = DispatchSampleType<std::uint8_t, std::int8_t, std::uint16_t, std::int16_t, std::uint32_t,
                                             std::int32_t, float>(
            d, []<typename T>(SampleType<T>) { return SeenOf<T>(); }, []() -> Seen { throw std::logic_error("refused"); });
        EXPECT_EQ(seen, c.seen) << "format " << c.code;
    }
}

TEST(SampleTypeDispatch, EveryOtherFormatGoesToTheCallersRefusal)
{
    struct Case {
        int bits;
        std::uint32_t encoding;
        const char* what;
    };
    const Case cases[] = {
        {8, encoding_unsigned, "one of the seven, but no kernel for it"},
        {32, encoding_signed, "one of the seven, but no kernel for it"},
        {16, encoding_float, "no 16-bit floats"},
        {64, encoding_float, "no 64-bit floats"},
        {12, encoding_unsigned, "no 12-bit samples"},
        {32, 3, "no such encoding"},
    };
    for (const Case& c : cases) {
        int kernels = 0;
        try {
            DispatchSampleType<float, std::uint16_t>(
                Format(c.bits, c.encoding), [&]<typename T>(SampleType<T>) { ++kernels; },
                [] { throw std::invalid_argument("sample format not supported"); });
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "sample format not supported") << c.what;
        }
        EXPECT_EQ(kernels, 0) << c.what;
    }

    // An `otherwise` that falls back returns what the kernel would.
    const int bytes = DispatchSampleType<float>(
        Format(8, encoding_signed), []<typename T>(SampleType<T>) { return static_cast<int>(sizeof(T)); },
        [] { return -1; });
    EXPECT_EQ(bytes, -1);
}

} // namespace

TEST(SampleTypeDispatch, TheLenientReadingTakesEightBitsOfAnyIntegerEncodingAsUnsigned)
{
    struct Case {
        int bits;
        std::uint32_t encoding;
        std::optional<int> code;
    };
    const Case cases[] = {
        {32, encoding_float, SampleFormatFloat},   {16, encoding_float, std::nullopt},
        {16, encoding_signed, SampleFormatS16},    {16, encoding_unsigned, SampleFormatU16},
        {16, 3, std::nullopt},                     {8, encoding_unsigned, SampleFormatU8},
        {8, encoding_signed, SampleFormatU8},      {8, 3, SampleFormatU8},
        {8, encoding_float, std::nullopt},         {32, encoding_unsigned, std::nullopt},
        {32, encoding_signed, std::nullopt},       {12, encoding_unsigned, std::nullopt},
    };
    for (const Case& c : cases) {
        const raster_descriptor_t d = Format(c.bits, c.encoding);
        EXPECT_EQ(qxapi::LenientSampleFormat(d), c.code) << c.bits << "/" << c.encoding;
        const int seen = qxapi::DispatchLenientSampleType<float, std::int16_t, std::uint16_t, std::uint8_t>(
            d, []<typename T>(SampleType<T>) { return qxapi::SampleCode<T>; }, [] { return -1; });
        EXPECT_EQ(seen, c.code.value_or(-1)) << c.bits << "/" << c.encoding;
    }
}
