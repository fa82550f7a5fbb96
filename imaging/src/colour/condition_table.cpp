#include "colour/condition_table.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qxapi {

namespace {

// The conditions by name. `mutex` guards `records` and orders a use's
// release before the wake of a store waiting for it; `build` serialises the
// first uses' building of column arrays.
struct ConditionTable {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::shared_ptr<CPIReconstruction>> records;
    std::mutex build;
};

ConditionTable& Conditions()
{
    static ConditionTable table;
    return table;
}

} // namespace

std::string ConditionKey(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

ConditionUse& ConditionUse::operator=(ConditionUse&& other) noexcept
{
    if (this != &other) {
        Release();
        record_ = std::move(other.record_);
    }
    return *this;
}

ConditionUse::~ConditionUse()
{
    Release();
}

void ConditionUse::Release()
{
    if (!record_)
        return;
    record_.reset();
    ConditionTable& table = Conditions();
    // Taking the lock orders the release before a waiting store's next look.
    { const std::lock_guard<std::mutex> lock(table.mutex); }
    table.released.notify_all();
}

ConditionUse UseMeasurementCondition(const std::string& name, int columns, std::optional<int> channels,
                                     MissingCondition missing)
{
    ConditionTable& table = Conditions();
    std::shared_ptr<CPIReconstruction> record;
    {
        const std::lock_guard<std::mutex> lock(table.mutex);
        const std::string key = ConditionKey(name);
        auto found = table.records.find(key);
        if (found == table.records.end()) {
            if (missing == MissingCondition::Empty)
                return {};
            found = table.records.emplace(key, std::make_shared<CPIReconstruction>()).first;
        }
        record = found->second;
    }
    {
        const std::lock_guard<std::mutex> lock(table.build);
        record->BuildColumnArraysOnce(columns, channels.value_or(record->channelCount));
    }
    return ConditionUse(std::move(record));
}

ConditionUse FindMeasurementCondition(const std::string& name)
{
    ConditionTable& table = Conditions();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.records.find(ConditionKey(name));
    return found == table.records.end() ? ConditionUse() : ConditionUse(found->second);
}

void StoreMeasurementCondition(const std::string& name, CPIReconstruction record)
{
    ConditionTable& table = Conditions();
    auto fresh = std::make_shared<CPIReconstruction>(std::move(record));
    std::shared_ptr<CPIReconstruction> replaced;
    {
        const std::lock_guard<std::mutex> lock(table.mutex);
        replaced = std::exchange(table.records[ConditionKey(name)], std::move(fresh));
    }
    const std::weak_ptr<CPIReconstruction> watched = replaced;
    // The replaced record ends here, or with the last run that holds it.
    replaced.reset();
    std::unique_lock<std::mutex> lock(table.mutex);
    table.released.wait(lock, [&watched] { return watched.expired(); });
}

std::vector<std::string> MeasurementConditionNames()
{
    ConditionTable& table = Conditions();
    const std::lock_guard<std::mutex> lock(table.mutex);
    std::vector<std::string> names;
    for (const auto& entry : table.records)
        names.push_back(entry.first);
    return names;
}

void ClearMeasurementConditions()
{
    ConditionTable& table = Conditions();
    std::map<std::string, std::shared_ptr<CPIReconstruction>> records;
    {
        const std::lock_guard<std::mutex> lock(table.mutex);
        records.swap(table.records);
    }
}

bool HasMeasurementCondition(const std::string& name)
{
    const ConditionUse use = FindMeasurementCondition(name);
    return use && !use->matrices.empty();
}

} // namespace qxapi
