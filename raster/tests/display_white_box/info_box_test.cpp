#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/painting.h"
#include "test_support/raster_fixture.h"
#include "viewer_fixture.h"

namespace {

using namespace display_test;
using test_support::layout;
using test_support::test_raster;

struct info_case {
    const char* name;
    int channels;
    int bits;
    std::uint32_t encoding;
    std::uint32_t org;
    display::dpoint_t pointer;
    const char* text;
};

void fill(const test_raster& r)
{
    // pixel (2, 1) carries 10, 20, 30, ... (floats 1.25, 2.25, ...; 16-bit
    // 0x1234 + c; 32-bit integers 70000 + c, signed -70000 - c)
    for (int c = 0; c < r.desc.channels; ++c) {
        unsigned char* p = r.at(2, 1, c);
        if (r.desc.bits_per_sample == 8) {
            *p = static_cast<unsigned char>(10 * (c + 1));
        } else if (r.desc.bits_per_sample == 16) {
            const std::uint16_t v = r.desc.sample_encoding == encoding_float
                                        ? test_support::half_bits(c + 1.25)
                                        : static_cast<std::uint16_t>(0x1234 + c);
            std::memcpy(p, &v, 2);
        } else if (r.desc.sample_encoding != encoding_float) {
            const std::int32_t v = r.desc.sample_encoding == encoding_signed ? -70000 - c : 70000 + c;
            std::memcpy(p, &v, 4);
        } else {
            const float v = static_cast<float>(c + 1) + 0.25f;
            std::memcpy(p, &v, 4);
        }
    }
}

TEST(InformationBoxText, ByFormatAndOrganisation)
{
    const info_case cases[] = {
        {"8-bit rgb", 3, 8, encoding_unsigned, org_rgb, {2.5, 1.5}, "     2.5      1.5 | R/Y 010 G 020 B 030"},
        {"8-bit xyz", 3, 8, encoding_unsigned, org_xyz, {2.5, 1.5}, "     2.5      1.5 | R/Y 030 G 020 B 010"},
        {"8-bit outside", 3, 8, encoding_unsigned, org_rgb, {-3.2, 5.0}, "    -3.2      5.0 | R/Y -01 G -01 B -01"},
        {"16-bit grey", 1, 16, encoding_unsigned, org_grey, {2.0, 1.0},
         "     2.0      1.0 | R/Y 004660 G -000001 B -000001"},
        {"float grey", 1, 32, encoding_float, org_grey, {2.9, 1.9}, "     2.9      1.9 | R/Y    1.250 G   -1.000 B   -1.000"},
        {"float two channels", 2, 32, encoding_float, org_lab, {2.0, 1.0},
         "     2.0      1.0 | R/Y   -1.000 G    2.250 B    1.250"},
        {"multichannel float", 3, 32, encoding_float, org_multichannel, {2.0, 1.0},
         "     2.0      1.0 | \u2192   1.250    2.250    3.250"},
        {"multichannel half float", 3, 16, encoding_float, org_multichannel, {2.0, 1.0},
         "     2.0      1.0 | \u2192   1.250    2.250    3.250"},
        {"multichannel float outside", 2, 32, encoding_float, org_multichannel, {-3.2, 5.0},
         "    -3.2      5.0 | \u2192-------- --------"},
        {"multichannel 8-bit", 4, 8, encoding_unsigned, org_multichannel, {2.0, 1.0},
         "     2.0      1.0 | →010 020 030 040"},
        {"multichannel signed 8-bit outside", 2, 8, encoding_signed, org_multichannel, {4.0, 1.0},
         "     4.0      1.0 | →--- ---"},
        {"multichannel 16-bit", 3, 16, encoding_unsigned, org_multichannel, {2.0, 1.0},
         "     2.0      1.0 | →004660 004661 004662"},
        {"multichannel 16-bit outside", 2, 16, encoding_unsigned, org_multichannel, {2.0, -0.5},
         "     2.0     -0.5 | →------ ------"},
        {"multichannel 32-bit signed", 2, 32, encoding_signed, org_multichannel, {2.0, 1.0},
         "     2.0      1.0 | →    -70000     -70001"},
        {"32-bit unsigned rgb", 3, 32, encoding_unsigned, org_rgb, {2.0, 1.0},
         "     2.0      1.0 | R/Y      70000 G      70001 B      70002"},
        {"32-bit signed grey outside", 1, 32, encoding_signed, org_grey, {9.0, 1.0},
         "     9.0      1.0 | R/Y         -1 G         -1 B         -1"},
    };
    for (const auto& c : cases) {
        test_raster image(4, 3, c.channels, c.bits, layout::interleaved, c.encoding);
        image.desc.channel_org = c.org;
        fill(image);
        viewer_fixture f(image.desc, {100, 100});
        EXPECT_EQ(display::info_text(f.viewer, c.pointer), c.text) << c.name;
        test_support::recording_source source(image);
        viewer_fixture through(source.descriptor(), {100, 100});
        EXPECT_EQ(display::info_text(through.viewer, c.pointer), c.text) << c.name << " through a data source";
    }
}

TEST(InformationBoxText, MarkerFollowsTheTripleInTripleMode)
{
    test_raster image(4, 3, 6, 32, layout::interleaved, encoding_float);
    image.desc.channel_org = org_multichannel;
    viewer_fixture f(image.desc, {100, 100});
    for (int i = 0; i < 4; ++i) // channel 4: triple 4 % 2 = 0 -> channel 0
        f.viewer.on_key_down(key_space, no_keys);
    auto text = display::info_text(f.viewer, {0, 0});
    EXPECT_EQ(text.find("\u2192"), text.find("| ") + 2);
    f.viewer.on_key_down('G', control_shift); // channel grey: channel 4 itself
    text = display::info_text(f.viewer, {0, 0});
    const std::string last_two = "\u2192   0.000    0.000";
    EXPECT_EQ(text.substr(text.size() - last_two.size()), last_two);
}

} // namespace
