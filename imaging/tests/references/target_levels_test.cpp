// Target levels and their per-column profiles.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qxapi_test/log_capture.h"
#include "base/config_store.h"
#include "references/target_levels.h"

namespace {

using namespace qxapi;

// A one-row descriptor with the given width, channel count and channel organisation, enough for
// building profiles.
raster_descriptor_t Image(int width, int channels, std::uint32_t org = org_rgb)
{
    raster_descriptor_t d({width, 1}, channels);
    d.channel_org = org;
    return d;
}

// Entry i of the list is i: a profile value names the entry it came from.
std::vector<double> NumberedLevels(int count)
{
    std::vector<double> levels;
    for (int i = 0; i < count; ++i)
        levels.push_back(i);
    return levels;
}

} // namespace

TEST(TargetLevels, ConfiguredLevelForEveryInputChannel)
{
    // With no configuration set, the result is 12 entries of 240.
    EXPECT_EQ(ComputeShadingTargetLevels(), std::vector<double>(12, 240.0));
    SetConfigFloat("dynamicshadingtargetlevel", 200.5f);
    SetConfigInt("raw_input_channels", 6);
    EXPECT_EQ(ComputeShadingTargetLevels(), std::vector<double>(6, 200.5));
    // Channel counts of 2, 0 and -5 must give an empty list, while 6 is accepted.
    for (int refused : {2, 0, -5}) {
        SetConfigInt("raw_input_channels", refused);
        EXPECT_TRUE(ComputeShadingTargetLevels().empty()) << refused;
    }
}

// The input sequence and channel organisation to configure, the image width, the column to
// inspect, and the entry channel 0 must take there.
struct SegmentCase {
    const char* sequence;
    std::uint32_t org;
    int width;
    int column;
    int entry_of_channel0; // entry channel 0 takes in that column
};

void PrintTo(const SegmentCase& p, std::ostream* os)
{
    *os << p.sequence << " org " << p.org << " width " << p.width << " column " << p.column;
}

class SegmentProfiles : public testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentProfiles, ColumnsTakeTheirSegmentsEntries)
{
    const SegmentCase& p = GetParam();
    SetConfigString("input_sequence", p.sequence);
    const auto profiles = ComputeTargetLevelProfiles(NumberedLevels(12), Image(p.width, 3, p.org));
    ASSERT_EQ(profiles.size(), 3u);
    for (const auto& profile : profiles)
        ASSERT_EQ(profile.size(), static_cast<std::size_t>(p.width));
    // Entry numbers that divide by 3 start an RGB triple, so channel c takes entry + c. Otherwise
    // the triple is reversed: in BGR column 0, channels 0, 1 and 2 take entries 2, 1 and 0.
    const bool rgb = p.entry_of_channel0 % 3 == 0;
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(profiles[c][p.column], p.entry_of_channel0 + (rgb ? c : -c)) << "channel " << c;
}

// 400 columns form four segments of 100, with segment s using entries 3s to 3s + 2. Column 350 in
// BGR is segment 3, so channel 0 takes entry 11. "auto" acts as RGB for org_rgb and as BGR for
// org_multichannel. A width of 4 gives one column per segment.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentProfiles,
    testing::Values(SegmentCase{"RGB", org_rgb, 400, 0, 0}, SegmentCase{"RGB", org_rgb, 400, 99, 0},
                    SegmentCase{"RGB", org_rgb, 400, 100, 3}, SegmentCase{"RGB", org_rgb, 400, 399, 9},
                    SegmentCase{"BGR", org_rgb, 400, 0, 2}, SegmentCase{"BGR", org_rgb, 400, 350, 11},
                    SegmentCase{"auto", org_rgb, 400, 150, 3}, SegmentCase{"auto", org_multichannel, 400, 150, 5},
                    // 403 columns: segments of 100, columns 400..402 keep the last segment's entries.
                    SegmentCase{"RGB", org_rgb, 403, 402, 9}, SegmentCase{"RGB", org_rgb, 4, 3, 9}),
    [](const testing::TestParamInfo<SegmentCase>& info) {
        // Builds a distinct test name from every field except the expected entry.
        const SegmentCase& p = info.param;
        return std::string(p.sequence) + "_org" + std::to_string(p.org) + "_width" + std::to_string(p.width) +
               "_column" + std::to_string(p.column);
    });

TEST(TargetLevels, RectifiedChannelsTakeTheirOwnEntry)
{
    for (int channels : {6, 12}) {
        // With 6 or 12 channels in multichannel order, channel i takes entry i in every column,
        // with no segments.
        const auto profiles = ComputeTargetLevelProfiles(NumberedLevels(12), Image(5, channels, org_multichannel));
        ASSERT_EQ(profiles.size(), static_cast<std::size_t>(channels));
        for (int i = 0; i < channels; ++i)
            EXPECT_EQ(profiles[i], std::vector<float>(5, static_cast<float>(i)));
    }
}

TEST(TargetLevels, RefusedShapesGiveNoProfiles)
{
    test_log::Capture log;
    // Fewer than one entry per segment column, too short lists, no list.
    EXPECT_TRUE(ComputeTargetLevelProfiles(NumberedLevels(12), Image(3, 3)).empty());
    EXPECT_TRUE(ComputeTargetLevelProfiles(NumberedLevels(6), Image(10, 12, org_multichannel)).empty());
    EXPECT_TRUE(ComputeTargetLevelProfiles(NumberedLevels(2), Image(10, 3)).empty());
    EXPECT_TRUE(ComputeTargetLevelProfiles({}, Image(10, 3)).empty());
    // None of these refusals may log the invalid-image line. Only the four-channel image below
    // does.
    EXPECT_FALSE(log.Contains("invalid input image"));

    EXPECT_TRUE(ComputeTargetLevelProfiles(NumberedLevels(12), Image(10, 4)).empty());
    EXPECT_TRUE(log.Contains("invalid input image"));
}
