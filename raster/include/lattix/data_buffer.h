// A byte buffer that owns its memory or borrows someone else's.
//
// The warp fields hand their serialised bytes through it, so a host builds,
// fills and reads one itself; every operation is inline and nothing of it is
// exported. Owned memory is allocated with new[] and freed with delete[] by
// the buffer; borrowed memory stays the lender's.
#pragma once

#include <cstdint>

class data_buffer_t {
public:
    data_buffer_t() = default;
    virtual ~data_buffer_t() { release(); }

    data_buffer_t(const data_buffer_t&) = delete;
    data_buffer_t& operator=(const data_buffer_t&) = delete;

    // Keeps the buffer when n equals the current size (borrowed or not);
    // otherwise releases it and allocates n uninitialised bytes (throws
    // std::bad_alloc). True when a buffer exists afterwards.
    bool resize(std::uint64_t n)
    {
        if (n == size_)
            return data_ != nullptr;
        release();
        data_ = new unsigned char[n];
        size_ = n;
        return data_ != nullptr;
    }

    // Releases the buffer, then borrows `pointer` with size n. True when the
    // pointer is not null.
    bool attach(unsigned char* pointer, std::uint64_t n)
    {
        release();
        data_ = pointer;
        size_ = n;
        borrowed_ = true;
        return pointer != nullptr;
    }

    // Frees owned memory (borrowed memory is left alone) and empties the
    // buffer. Returns 0.
    int release()
    {
        if (!borrowed_)
            delete[] data_;
        data_ = nullptr;
        size_ = 0;
        borrowed_ = false;
        return 0;
    }

    unsigned char* get_data() const { return data_; }
    std::uint64_t get_size() const { return size_; }
    bool is_borrowed() const { return borrowed_; }

private:
    unsigned char* data_ = nullptr;
    std::uint64_t size_ = 0;
    bool borrowed_ = false;
};
