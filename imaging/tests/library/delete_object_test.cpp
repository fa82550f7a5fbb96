// QVEX_DeleteObject over every kind of object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>

#include "qxapi_test/store_checks.h"
#include "qxapi_test/test_rig.h"
#include "base/api_error.h"
#include "base/api_state.h"
#include "references/black_reference.h"
#include "store/image_store.h"
#include "jobs/job_descriptor.h"
#include "test_support/scratch_dir.h"
#include "rectify/transformation_registry.h"
#include "references/white_reference.h"

namespace {

using qxapi::ImageManager;
using store_checks::IsRegistered;

// Creates a small 4 by 3 RGB image through the exported API and returns its handle; the tests
// treat 0 as a failed creation.
unsigned NewImage()
{
    return QVEX_CreateNewImage(4, 3, 0, SampleFormatU8, 3, ImageTypeRGB, 100.0f, 100.0f, nullptr);
}

// A job descriptor whose one request owns a result image.
unsigned JobWithResult(unsigned& result)
{
    // The request is added before the image exists, because requests.at(0) would throw
    // std::out_of_range on a descriptor with no requests.
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 3, 2);
    result = NewImage();
    // Handing the handle to TakeResult makes the request the image's owner, which is what lets
    // deleting the job also remove the image.
    qxapi::JobFromHandle(job)->requests.at(0).TakeResult(result);
    return job;
}

class DeleteObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // References 1 and 2 get their objects at initialisation.
        ASSERT_EQ(QVEX_InitializeEx(dir_.path().c_str()), 0);
    }
    void TearDown() override { QVEX_DeInitialize(); }

    // Deletes and checks the code and the last error.
    void ExpectDelete(unsigned handle, int code, const std::string& what)
    {
        // Seeding LastError with -1 means the second expectation can only pass if
        // QVEX_DeleteObject itself set the error code, not a value left by an earlier call.
        qxapi::LastError = -1;
        EXPECT_EQ(QVEX_DeleteObject(handle), code) << what;
        EXPECT_EQ(QVEX_GetLastError(), code) << what;
    }

    test_support::scratch_dir dir_;
};

// One object kind under test: label names the test instance, make creates an object and returns
// its handle, and exists asks that kind's own registry whether the handle is still live.
struct Kind {
    const char* label;
    std::function<unsigned()> make;
    std::function<bool(unsigned)> exists;
};

class DeleteEveryKind : public DeleteObject, public ::testing::WithParamInterface<Kind> {};

TEST_P(DeleteEveryKind, RemovesItOnceThenReportsUnknownHandle)
{
    const unsigned handle = GetParam().make();
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(GetParam().exists(handle));
    ExpectDelete(handle, Ok, "first delete");
    EXPECT_FALSE(GetParam().exists(handle));
    // A handle that was already deleted must report UnknownHandle, not Ok again.
    ExpectDelete(handle, UnknownHandle, "second delete");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DeleteEveryKind,
    ::testing::Values(
        Kind{"transformation",
             [] { return test_rig::RegisterTestRig(test_rig::ConstantTables(3, 4, 0, 0), {4, 2}); },
             [](unsigned h) { return qxapi::TransformationFromHandle(h) != nullptr; }},
        Kind{"image", NewImage, IsRegistered},
        Kind{"job", [] { return QVEX_CreateJobDescriptor(); },
             [](unsigned h) { return qxapi::JobFromHandle(h) != nullptr; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DeleteObject, JobTakesItsResultsAlong)
{
    unsigned result = 0;
    const unsigned job = JobWithResult(result);
    ExpectDelete(job, Ok, "job");
    // Deleting the job also unregisters the image owned by its request.
    EXPECT_FALSE(IsRegistered(result));

    // The result deleted first: the job's own removal then fails silently.
    const unsigned second = JobWithResult(result);
    ExpectDelete(result, Ok, "result image");
    // The job's delete still returns Ok even though the image its request held is already gone.
    ExpectDelete(second, Ok, "job after its result");
}

TEST_F(DeleteObject, ReferencesAndUnknownHandlesStay)
{
    const unsigned image = NewImage();
    // Handle 0, the two default reference handles and the unused 9999 all give UnknownHandle, so
    // QVEX_DeleteObject cannot remove the default references.
    for (const unsigned handle : {0u, qxapi::DefaultBlackReferenceHandle, qxapi::DefaultWhiteReferenceHandle, 9999u})
        ExpectDelete(handle, UnknownHandle, "handle " + std::to_string(handle));
    EXPECT_EQ(qxapi::BlackReferenceRegistry().Contains(qxapi::DefaultBlackReferenceHandle), true);
    EXPECT_EQ(qxapi::WhiteReferenceRegistry().Contains(qxapi::DefaultWhiteReferenceHandle), true);
    // Failed deletes leave unrelated objects in the store untouched.
    EXPECT_TRUE(IsRegistered(image));
}

} // namespace
