// The process-wide table of measurement conditions, shared by every thread:
// a run (a reconstruction, a labelled measurement) holds its condition
// through a ConditionUse, so the record and its column arrays stay as they
// are for the whole run; a load builds a new record apart, stores it in one
// step and then waits for the runs that still hold the record it replaced.
// The first use of a record builds its column arrays, once, serialised with
// every other first use. Nothing is locked inside a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/measurement_conditions.h"

namespace qxapi {

// A condition's name as the table keys it: ASCII letters upper-cased.
std::string ConditionKey(std::string name);

// A stored condition held for one run: the record, column arrays included,
// stays as it is while the use lives, whatever is stored meanwhile. Empty
// when the table held no record of the name. A thread never stores a
// condition while it holds a use (the store would wait for itself).
class ConditionUse {
public:
    ConditionUse() = default;
    explicit ConditionUse(std::shared_ptr<const CPIReconstruction> record) : record_(std::move(record)) {}
    ConditionUse(ConditionUse&& other) noexcept = default;
    ConditionUse& operator=(ConditionUse&& other) noexcept;
    ConditionUse(const ConditionUse&) = delete;
    ConditionUse& operator=(const ConditionUse&) = delete;
    // Lets a store that waits for this record go on.
    ~ConditionUse();

    explicit operator bool() const { return record_ != nullptr; }
    const CPIReconstruction& operator*() const { return *record_; }
    const CPIReconstruction* operator->() const { return record_.get(); }

private:
    void Release();

    std::shared_ptr<const CPIReconstruction> record_;
};

// What UseMeasurementCondition does with a name the table does not hold.
enum class MissingCondition {
    Empty,      // gives an empty use
    StoreEmpty, // stores an empty record (no matrices, 12 channels) and uses it
};

// The record stored under the name, held for a run, with its column arrays
// built when this is its first use (BuildColumnArraysOnce with `columns` and
// `channels`, the record's channel count when none is given).
ConditionUse UseMeasurementCondition(const std::string& name, int columns, std::optional<int> channels,
                                     MissingCondition missing = MissingCondition::Empty);

// The record stored under the name as it is (arrays not built); empty when
// there is none.
ConditionUse FindMeasurementCondition(const std::string& name);

// Stores a record under the name, replacing the one stored there, and
// returns once no run holds the replaced record any more. Runs that start
// after the store get the new record.
void StoreMeasurementCondition(const std::string& name, CPIReconstruction record);

// The names of the stored conditions, in order.
std::vector<std::string> MeasurementConditionNames();

// Removes every record (runs that hold one keep it until they end).
void ClearMeasurementConditions();

// True when the table holds the named condition with at least one matrix.
bool HasMeasurementCondition(const std::string& name);

} // namespace qxapi
