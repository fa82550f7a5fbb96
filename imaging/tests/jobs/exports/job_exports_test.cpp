// The job and transformation exports of libqxapi.so: handle errors and a
// multichannel job through the boundary only.
#include <gtest/gtest.h>

#include <vector>

#include <qxapi/qxapi.h>

namespace {

constexpr int UnknownTransformation = 4;
constexpr int UnknownImage = 5;
constexpr int UnknownJob = 6;
constexpr int InvalidRequest = 10;
constexpr unsigned Unregistered = 987654;

TEST(JobExports, RequestsAreIndexedInOrderOfAddition)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    ASSERT_NE(job, 0u);
    EXPECT_EQ(QVEX_JobDescriptorAddRequest(job, 2, 0, 0, 10, 10), 0);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    EXPECT_EQ(QVEX_JobDescriptorAddRequestEx(job, 4, 0, 0, 0, 10, 10), 1);
    EXPECT_EQ(QVEX_JobDescriptorAddRequest(job, 99, -3, 7, -9, 1), 2) << "nothing is checked when adding";
    EXPECT_EQ(QVEX_CreateJobDescriptor(), job + 1);

    EXPECT_EQ(QVEX_JobDescriptorAddRequest(Unregistered, 2, 0, 0, 1, 1), -1);
    EXPECT_EQ(QVEX_GetLastError(), UnknownJob);
    EXPECT_EQ(QVEX_JobDescriptorAddRequestEx(0, 2, 6, 0, 0, 1, 1), -1);
    EXPECT_EQ(QVEX_GetLastError(), UnknownJob);

    for (const int index : {-1, 3, 0}) {
        EXPECT_EQ(QVEX_JobDescriptorGetResult(job, index), 0u);
        EXPECT_EQ(QVEX_GetLastError(), InvalidRequest) << "index " << index;
    }
    EXPECT_EQ(QVEX_JobDescriptorGetResult(Unregistered, 0), 0u);
    EXPECT_EQ(QVEX_GetLastError(), UnknownJob);
    int count = 0;
    EXPECT_EQ(QVEX_JobDescriptorGetResultAverage(job, -1, &count), nullptr);
    EXPECT_EQ(QVEX_GetLastError(), InvalidRequest);
}

TEST(JobExports, UnknownHandlesAreTestedBeforeAnyWork)
{
    float samples[3 * 4 * 2] = {};
    const unsigned raw = QVEX_CreateNewImage(4, 2, 48, 6, 3, 0, 300.0f, 300.0f, samples);
    ASSERT_NE(raw, 0u);
    const unsigned job = QVEX_CreateJobDescriptor();
    ASSERT_EQ(QVEX_SetConfigurationFloat("syncpos", 42.0f), 0);

    EXPECT_EQ(QVEX_TransformImage(Unregistered, Unregistered, Unregistered), UnknownImage);
    EXPECT_EQ(QVEX_GetLastError(), UnknownImage);
    EXPECT_EQ(QVEX_TransformImageEx(raw, Unregistered, job, 1, 2), UnknownTransformation);
    EXPECT_EQ(QVEX_GetLastError(), UnknownTransformation);
    EXPECT_EQ(QVEX_TransformImage(raw, 0, Unregistered), UnknownTransformation);
    EXPECT_EQ(QVEX_RawToLab(Unregistered, Unregistered), UnknownImage);
    EXPECT_EQ(QVEX_RawToLabEx(raw, Unregistered, 0, 2, 1), UnknownTransformation);
    EXPECT_EQ(QVEX_GetLastError(), UnknownTransformation);
    EXPECT_EQ(QVEX_TransformMultichannel(Unregistered, job), UnknownImage);
    EXPECT_EQ(QVEX_TransformMultichannel(raw, Unregistered), UnknownJob);
    EXPECT_EQ(QVEX_GetLastError(), UnknownJob);

    EXPECT_EQ(QVEX_RawToMcNoCorrGamma(Unregistered, Unregistered, nullptr), 0u);
    EXPECT_EQ(QVEX_GetLastError(), UnknownImage);
    EXPECT_EQ(QVEX_RawToMcNoCorrGamma(raw, Unregistered, nullptr), 0u);
    EXPECT_EQ(QVEX_GetLastError(), UnknownTransformation);

    float syncpos = 0.0f;
    ASSERT_EQ(QVEX_GetConfigurationFloat("syncpos", &syncpos), 0);
    EXPECT_EQ(syncpos, 42.0f) << "the raw pipeline did not run";
}

TEST(JobExports, AMultichannelJobThroughTheBoundary)
{
    constexpr int W = 6, H = 4, N = 12;
    std::vector<float> samples(W * H * N);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < N; ++k)
                samples[(y * W + x) * N + k] = static_cast<float>(k * 8 + x + y);
    const unsigned image = QVEX_CreateNewImage(W, H, W * N * 4, 6, N, 2, 300.0f, 300.0f, samples.data());
    ASSERT_NE(image, 0u);

    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, 2, 1, 1, 100000, 100000);
    ASSERT_EQ(QVEX_TransformMultichannel(image, job), 0);
    const unsigned result = QVEX_JobDescriptorGetResult(job, 0);
    ASSERT_NE(result, 0u);
    EXPECT_EQ(QVEX_GetLastError(), 0);

    int width = 0, height = 0, channels = 0, format = -1, type = -1;
    QVEX_GetImageWidth(result, &width);
    QVEX_GetImageHeight(result, &height);
    QVEX_GetImageChannelNumber(result, &channels);
    QVEX_GetImageSampleFormat(result, &format);
    QVEX_GetImageType(result, &type);
    EXPECT_EQ(width, W - 1);
    EXPECT_EQ(height, H - 1);
    EXPECT_EQ(channels, N);
    EXPECT_EQ(format, 6);
    EXPECT_EQ(type, 2);
    void* data = nullptr;
    ASSERT_EQ(QVEX_GetImageDataPointer(result, &data), 0);
    const float* values = static_cast<const float*>(data);
    EXPECT_EQ(values[0 * N + 5], samples[(1 * W + 1) * N + 5]);
    EXPECT_EQ(values[((H - 2) * (W - 1) + W - 2) * N + 11], samples[((H - 1) * W + W - 1) * N + 11]);

    int count = 0;
    const float* means = QVEX_JobDescriptorGetResultAverage(job, 0, &count);
    ASSERT_NE(means, nullptr);
    ASSERT_EQ(count, N);
    // Columns 1..5 and rows 1..3: mean position 3 + 2.
    for (int k = 0; k < N; ++k)
        EXPECT_FLOAT_EQ(means[k], static_cast<float>(k * 8 + 5));
}

} // namespace
