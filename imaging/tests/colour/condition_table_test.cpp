// The shared table of measurement conditions: what a run holds, what a
// store and a first use change.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "colour/condition_table.h"

namespace {

using namespace qxapi;

// A record of `columns` columns whose matrices all hold `tag`.
CPIReconstruction TaggedRecord(int columns, double tag)
{
    ColumnMatrices matrices;
    for (int column = 0; column < columns; ++column)
        matrices[column] = Matrix(12, MatrixRow(ReconstructionBands, tag));
    CPIReconstruction record;
    record.SetMatrices(std::move(matrices));
    return record;
}

double TagOf(const ConditionUse& use)
{
    return use && use->Matrices().count(0) ? use->Matrices().at(0)[0][0] : -1.0;
}

class ConditionTable : public ::testing::Test {
protected:
    ~ConditionTable() override { ClearMeasurementConditions(); }
};

} // namespace

// A store beside a run returns at once: the run keeps the record it started
// with, and runs after the store get the new one.
TEST_F(ConditionTable, AStoreBesideARunReturnsAtOnceAndTheRunKeepsItsRecord)
{
    StoreMeasurementCondition("M2", TaggedRecord(4, 1));
    std::future<void> store;
    {
        const ConditionUse run = UseMeasurementCondition("m2", 4, 12);
        ASSERT_TRUE(run);
        store = std::async(std::launch::async, [] { StoreMeasurementCondition("M2", TaggedRecord(4, 2)); });
        EXPECT_EQ(store.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "waited for the run";
        EXPECT_EQ(TagOf(run), 1) << "the run's record is unchanged";
        EXPECT_EQ(run->ColumnBlock(3)[0], 1);
        EXPECT_EQ(TagOf(FindMeasurementCondition("M2")), 2);
    }
    store.get();
    EXPECT_EQ(TagOf(UseMeasurementCondition("M2", 4, 12)), 2);
    EXPECT_FALSE(UseMeasurementCondition("M4", 4, 12)) << "nothing is stored for an unknown name";
    EXPECT_TRUE(UseMeasurementCondition("M4", 4, std::nullopt, MissingCondition::StoreEmpty));
    EXPECT_EQ(MeasurementConditionNames(), (std::vector<std::string>{"M2", "M4"}));
}

// A record found before its first use stays as it was found: the first use
// builds its column arrays on a record of its own, which shares the found
// record's matrices (nothing but the arrays is made anew) and which later
// finds and uses get.
TEST_F(ConditionTable, AFoundRecordNeverChangesUnderItsHolder)
{
    StoreMeasurementCondition("M3", TaggedRecord(6, 3));
    const ConditionUse found = FindMeasurementCondition("M3");
    ASSERT_TRUE(found);

    const ConditionUse run = UseMeasurementCondition("M3", 6, 12);
    ASSERT_TRUE(run->HasColumnArrays());
    EXPECT_EQ(run->columnCount, 6);
    EXPECT_FALSE(found->HasColumnArrays());
    EXPECT_EQ(found->columnCount, 0);
    EXPECT_EQ(found->ColumnBlock(0), nullptr);
    EXPECT_EQ(&found->Matrices(), &run->Matrices()) << "shared, not copied";

    EXPECT_TRUE(FindMeasurementCondition("M3")->HasColumnArrays());
    const ConditionUse again = UseMeasurementCondition("M3", 2, 6);
    EXPECT_EQ(&*again, &*run) << "built once";
}
