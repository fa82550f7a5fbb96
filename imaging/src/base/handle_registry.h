// Objects of one kind under handles of the library's one counter
// (api_state.h), in ascending handle order: the jobs, the transformations,
// the image store and the black and white references each keep one.
//
// A handle is either drawn by Add, which makes the entry before the counter
// moves (a failed insertion takes no handle), or taken beforehand by the
// caller (NextHandle, a default's fixed handle) and filled with Put. An
// unknown handle finds null; each family answers it with its own error.
// Nothing is locked: callers serialise their calls into the library.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <utility>

#include "base/api_state.h"

namespace qxapi {

template <typename T>
class HandleRegistry {
public:
    using Entries = std::map<unsigned, T>;

    // Stores the entry under the next handle and returns that handle.
    unsigned Add(T entry)
    {
        entries_.insert_or_assign(HandleCounter + 1, std::move(entry));
        return NextHandle();
    }

    // Stores the entry under a handle taken beforehand, replacing any entry
    // there; the counter does not move.
    T& Put(unsigned handle, T entry) { return entries_.insert_or_assign(handle, std::move(entry)).first->second; }

    // The entry under the handle, or null. Valid until the entry is erased
    // or replaced.
    T* Find(unsigned handle)
    {
        const auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const T* Find(unsigned handle) const
    {
        const auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : &it->second;
    }

    // The entry under the handle; std::out_of_range when there is none.
    const T& At(unsigned handle) const
    {
        if (const T* entry = Find(handle))
            return *entry;
        throw std::out_of_range("no entry under the handle");
    }

    bool Contains(unsigned handle) const { return entries_.count(handle) != 0; }

    // Erases the entry; false when there is none.
    bool Erase(unsigned handle) { return entries_.erase(handle) != 0; }

    // The first handle, in ascending order, whose entry satisfies match(entry);
    // 0 when none does.
    template <typename Match>
    unsigned FirstHandle(Match&& match) const
    {
        for (const auto& [handle, entry] : entries_)
            if (match(entry))
                return handle;
        return 0;
    }

    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

    // (handle, entry) pairs in ascending handle order.
    typename Entries::const_iterator begin() const { return entries_.begin(); }
    typename Entries::const_iterator end() const { return entries_.end(); }

private:
    Entries entries_;
};

} // namespace qxapi
