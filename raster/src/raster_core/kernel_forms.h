// The forms the pixel kernels take on this machine: instruction-set level,
// block sizes and whether large results are written around the caches.
// Decided once, on the first question (while the library loads), from what
// the processor reports (cpuid), the cache sizes the C library reports
// (sysconf) and the processors that share the level 3 cache (sysfs). A
// kernel that picks its form asks here, per call, outside its pixel loops,
// and decides nothing for itself: kernels built for more than one
// instruction set (cpu_clones.h) take the build these forms name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

struct kernel_forms_t {
    // x86-64-v3: AVX2 with FMA, BMI1, BMI2, F16C, LZCNT and MOVBE.
    bool avx2 = false;
    // x86-64-v4: the above with AVX-512 F, BW, CD, DQ and VL.
    bool avx512 = false;
    // Cache sizes in bytes, 0 where not reported: what kernels size their
    // blocks by.
    std::size_t l1_data = 0;
    std::size_t l2 = 0;
    std::size_t l3 = 0;
    // Results of more bytes than this are written with streaming stores,
    // past the caches: three quarters of one processor's share of the level
    // 3 cache (streaming_threshold). A larger result written through the
    // caches would push out what the other processors keep there, and its
    // read-for-ownership traffic would add half as much again.
    std::size_t streaming_above = 0;

    bool stream(std::size_t bytes) const { return bytes > streaming_above; }
};

// What this machine runs.
const kernel_forms_t& machine_kernel_forms();

// The forms the kernels take: the machine's, or those of the innermost
// kernel_forms_scope.
const kernel_forms_t& kernel_forms();

// Three quarters of one processor's share of a level 3 cache of `l3` bytes:
// the cache is shared by the processors its entry below `cache_folder`
// (a processor's sysfs cache folder, index<n>/level 3) lists, or where that
// is not reported, by the processors the calling thread may run on. 32 MiB
// where no level 3 cache is reported.
std::size_t streaming_threshold(std::size_t l3, const std::filesystem::path& cache_folder);

// The number of processors a list in the kernel's form names ("0-7",
// "0-3,64-67\n"); 0 when the text is not such a list.
int processors_in_list(std::string_view list);

// For tests: while it lives, the kernels take `forms`, narrowed to what the
// machine runs (an instruction set it lacks stays off). Not for use while
// kernels run on other threads.
class kernel_forms_scope {
public:
    explicit kernel_forms_scope(const kernel_forms_t& forms);
    ~kernel_forms_scope();
    kernel_forms_scope(const kernel_forms_scope&) = delete;
    kernel_forms_scope& operator=(const kernel_forms_scope&) = delete;

private:
    kernel_forms_t forms_;
    const kernel_forms_t* outer_;
};
