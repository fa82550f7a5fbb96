#include "base/api_state.h"

#include <algorithm>
#include <cstring>

namespace qxapi {

extern const bool LibraryObjectsBuilt;

unsigned HandleCounter = 0;
int LastError = 0;

unsigned NextHandle()
{
    return ++HandleCounter;
}

const char* ResultText::Publish(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    const std::size_t needed = text.size() + 1;
    if (blocks_.empty() || blocks_.back().capacity < needed) {
        const std::size_t grown = blocks_.empty() ? first_capacity_ : 2 * blocks_.back().capacity;
        const std::size_t capacity = std::max(grown, needed);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({std::make_unique<char[]>(capacity), capacity});
    }
    for (Block& block : blocks_)
        if (block.capacity >= needed) {
            std::memcpy(block.data.get(), text.data(), text.size());
            block.data[text.size()] = '\0';
        }
    return blocks_.back().data.get();
}

namespace {

// The default references take the first two handles while the library's
// static objects are built (library_objects.cpp); this reference links that
// file into every program that takes handles.
[[gnu::used]] const bool* const library_objects = &LibraryObjectsBuilt;

} // namespace
} // namespace qxapi
