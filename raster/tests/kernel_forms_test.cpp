// The kernel forms and the copy kernels in each form the machine runs:
// every form, streamed or not, gives the bytes of a plain copy.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lattix/raster_descriptor.h>

#include "raster_core/interleave_rows.h"
#include "raster_core/kernel_forms.h"
#include "test_support/raster_fixture.h"
#include "test_support/scratch_dir.h"

namespace {

using test_support::layout;
using test_support::test_raster;

constexpr unsigned char sentinel = 0xA5;

struct named_forms {
    std::string name;
    kernel_forms_t forms;
};

// Baseline and AVX2 (where the machine has it), each with streaming stores
// for every size and for none.
std::vector<named_forms> forms_to_try()
{
    std::vector<named_forms> all;
    for (bool avx2 : {false, true}) {
        if (avx2 && !machine_kernel_forms().avx2)
            continue;
        for (bool stream : {false, true}) {
            kernel_forms_t f = machine_kernel_forms();
            f.avx2 = avx2;
            f.avx512 = false;
            f.streaming_above = stream ? 0 : SIZE_MAX;
            all.push_back({std::string(avx2 ? "avx2" : "baseline") + (stream ? " streamed" : " cached"), f});
        }
    }
    return all;
}

TEST(KernelForms, AScopeSetsTheFormsAndCannotAddWhatTheMachineLacks)
{
    const kernel_forms_t machine = machine_kernel_forms();
    EXPECT_GT(machine.streaming_above, 0u);
    EXPECT_TRUE(!machine.avx512 || machine.avx2);
    kernel_forms_t wanted = machine;
    wanted.avx2 = wanted.avx512 = true;
    wanted.streaming_above = 123;
    {
        const kernel_forms_scope scope(wanted);
        EXPECT_EQ(kernel_forms().avx2, machine.avx2);
        EXPECT_EQ(kernel_forms().avx512, machine.avx512);
        EXPECT_EQ(kernel_forms().streaming_above, 123u);
        EXPECT_TRUE(kernel_forms().stream(124));
        EXPECT_FALSE(kernel_forms().stream(123));
        kernel_forms_t plain = machine;
        plain.avx2 = false;
        const kernel_forms_scope inner(plain);
        EXPECT_FALSE(kernel_forms().avx2);
        EXPECT_FALSE(kernel_forms().avx512);
    }
    EXPECT_EQ(&kernel_forms(), &machine_kernel_forms());
}

TEST(KernelForms, ProcessorListsCountEveryProcessorTheyName)
{
    const struct {
        const char* list;
        int processors;
    } cases[] = {{"0", 1},          {"0-7\n", 8},    {"0-3,64-67", 8},  {"5,7,9-10", 4}, {"0-15,64-79\n", 32},
                 {"", 0},           {"\n", 0},        {"7-3", 0},        {"0-", 0},       {"-3", 0},
                 {"0,,1", 0},       {"0-3,", 0},      {"a-b", 0},        {"0 1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(processors_in_list(c.list), c.processors) << '"' << c.list << '"';
}

// The level 3 cache is divided among the processors that share it, as the
// cache folder lists them: not every online processor (a host whose level
// 3 caches each serve a core complex lists that complex), and where the
// folder lists none, the processors this thread may run on.
TEST(KernelForms, StreamingSizeIsAShareOfTheLevel3CacheAmongItsSharers)
{
    constexpr std::size_t l3 = std::size_t{32} << 20;
    const test_support::scratch_dir cache;
    cache.write_file("index0/level", "1\n");
    cache.write_file("index0/shared_cpu_list", "0\n");
    cache.write_file("index2/level", "2\n");
    cache.write_file("index2/shared_cpu_list", "0-1\n");
    cache.write_file("index3/level", "3\n");
    cache.write_file("index3/shared_cpu_list", "0-15,64-79\n");
    EXPECT_EQ(streaming_threshold(l3, cache.path()), l3 / 32 / 4 * 3);

    // The thread narrowed to one processor: an unreported cache is its own.
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int first = 0;
    while (!CPU_ISSET(first, &mine))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t alone = streaming_threshold(l3, cache.path() / "missing");
    cache.write_file("index3/shared_cpu_list", "not a list\n");
    const std::size_t unlisted = streaming_threshold(l3, cache.path());
    ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
    EXPECT_EQ(alone, l3 / 4 * 3);
    EXPECT_EQ(unlisted, l3 / 4 * 3);

    EXPECT_EQ(streaming_threshold(0, cache.path()), std::size_t{32} << 20);
}

// Planes of (x, c) codes into an interleaved row at every offset from a
// cache line's start, widths around the vector sizes: each byte as the
// plain loop writes it, nothing written outside the row.
TEST(InterleaveRows, EveryFormWritesThePlainInterleavingAtAnyAlignment)
{
    struct kernel_case {
        const char* name;
        int channels, bytes;
        interleave_row_t (*kernel)(const kernel_forms_t&);
    };
    const kernel_case kernels[] = {{"3 x 8", 3, 1, interleave_3x8_row}, {"12 x 16", 12, 2, interleave_12x16_row}};
    const int widths[] = {1, 3, 15, 16, 17, 31, 32, 33, 64, 100, 257};
    for (const kernel_case& k : kernels)
        for (const named_forms& f : forms_to_try()) {
            const interleave_row_t row = k.kernel(f.forms);
            if (!row)
                continue;
            for (int width : widths) {
                const int pixel = k.channels * k.bytes;
                std::vector<std::vector<unsigned char>> planes(static_cast<std::size_t>(k.channels));
                std::vector<const unsigned char*> pointers;
                for (int c = 0; c < k.channels; ++c) {
                    for (int i = 0; i < width * k.bytes; ++i)
                        planes[c].push_back(static_cast<unsigned char>(i * 7 + c * 31 + 1));
                    pointers.push_back(planes[c].data());
                }
                for (int offset = 0; offset < 64; offset += 1 + offset / 8) {
                    alignas(64) static unsigned char out[64 + 257 * 24 + 64];
                    std::memset(out, sentinel, sizeof out);
                    row(out + 64 + offset, pointers.data(), width, f.forms.streaming_above == 0);
                    stream_fence();
                    const std::string where = std::string(k.name) + ", " + f.name + ", width " +
                                              std::to_string(width) + ", offset " + std::to_string(offset);
                    for (int i = 0; i < 64 + offset; ++i)
                        ASSERT_EQ(out[i], sentinel) << where;
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < k.channels; ++c)
                            for (int b = 0; b < k.bytes; ++b)
                                ASSERT_EQ(out[64 + offset + x * pixel + c * k.bytes + b],
                                          planes[c][static_cast<std::size_t>(x * k.bytes + b)])
                                    << where << ", pixel " << x << ", channel " << c;
                    for (std::size_t i = 64 + offset + static_cast<std::size_t>(width * pixel); i < sizeof out; ++i)
                        ASSERT_EQ(out[i], sentinel) << where;
                }
            }
        }
}

// Planar into interleaved, and packed into a section of a wider packed
// raster (rows with gaps): in every form the bytes of the plain copy, the
// frame around the section untouched.
TEST(CopyPixelDataForms, EveryFormCopiesAsThePlainLoop)
{
    struct copy_case {
        const char* name;
        int channels, bits;
        layout from;
    };
    const copy_case cases[] = {{"planar 3 x 8", 3, 8, layout::planar},
                               {"planar 4 x 16", 4, 16, layout::planar},
                               {"planar 12 x 16", 12, 16, layout::planar},
                               {"packed 3 x 8 into a section", 3, 8, layout::interleaved},
                               {"packed 4 x 16 into a section", 4, 16, layout::interleaved}};
    const int width = 93, height = 7;
    for (const copy_case& k : cases)
        for (const named_forms& f : forms_to_try()) {
            test_raster src(width, height, k.channels, k.bits, k.from);
            test_support::fill_coded(src);
            test_raster dst(width + 5, height + 2, k.channels, k.bits, layout::interleaved, 0, 0, sentinel);
            test_raster expected(width + 5, height + 2, k.channels, k.bits, layout::interleaved, 0, 0, sentinel);
            raster_descriptor_t section = dst.desc.get_section_descriptor({3, 1}, {width, height});
            const raster_descriptor_t expected_section =
                expected.desc.get_section_descriptor({3, 1}, {width, height});
            test_support::copy_sample_by_sample(expected_section, src.desc);
            {
                const kernel_forms_scope scope(f.forms);
                ASSERT_EQ(copy_pixel_data(section, src.desc), 0);
            }
            EXPECT_TRUE(dst.memory == expected.memory) << k.name << ", " << f.name;
        }
}

// Packed rasters that overlap, gapless or not, copy row by row as memmove
// moves each row, in every form: a raster copied onto itself moved down by
// one row repeats its first row, as the rows are copied top to bottom.
TEST(CopyPixelDataForms, OverlappingPackedRastersCopyRowByRow)
{
    const int width = 40, height = 6;
    for (int gap : {0, 3})
        for (const named_forms& f : forms_to_try()) {
            test_raster whole(width + gap, height + 1, 1, 8, layout::interleaved);
            for (int y = 0; y <= height; ++y)
                for (int x = 0; x < width; ++x)
                    *whole.at(x, y, 0) = static_cast<unsigned char>(y * 50 + x);
            raster_descriptor_t upper = whole.desc.get_section_descriptor({0, 0}, {width, height});
            raster_descriptor_t lower = whole.desc.get_section_descriptor({0, 1}, {width, height});
            {
                const kernel_forms_scope scope(f.forms);
                ASSERT_EQ(copy_pixel_data(lower, upper), 0);
            }
            for (int y = 0; y <= height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(*whole.at(x, y, 0), x) << "gap " << gap << ", " << f.name << ", row " << y;
        }
}

} // namespace
