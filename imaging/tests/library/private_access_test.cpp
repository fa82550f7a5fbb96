// The objects QVEXPRIVATE hands to the host: the host program calls their
// operations by slot.
#include <gtest/gtest.h>

#include <cstddef>

#include <qxapi/IApi.h>
#include <qxapi/IMarkerDetector.h>

#include "qxapi_test/vtable_slot.h"

namespace {

using vtable_slot::Slot;

TEST(PrivateObjects, ApiObjectKeepsItsSlot)
{
    EXPECT_EQ(Slot(&IApi::GetImageProcessing), 0);
}

TEST(PrivateObjects, MarkerDetectorKeepsItsSlots)
{
    EXPECT_EQ(Slot(&IMarkerDetector::GetMarkerList), 0);
    EXPECT_EQ(Slot(&IMarkerDetector::Reset), 1);
}

} // namespace
