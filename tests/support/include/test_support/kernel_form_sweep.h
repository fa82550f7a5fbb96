// Tests run once in each form the kernels can take on this machine
// (raster_core/kernel_forms.h), from the baseline up: a kernel's bodies for
// other processors run here too. For test binaries that link the kernels
// (raster_core and what is built on it), not a shared library that keeps
// its forms to itself.
//
//   class Suite : public test_support::in_each_kernel_form {};
//   (or: public Fixture, public test_support::with_kernel_form_param)
//   TEST_P(Suite, Name) { ... }
//   INSTANTIATE_TEST_SUITE_P(Forms, Suite, test_support::each_kernel_form(), test_support::kernel_form_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "raster_core/kernel_forms.h"

namespace test_support {

struct named_kernel_forms {
    const char* name;
    kernel_forms_t forms;
};

inline void PrintTo(const named_kernel_forms& forms, std::ostream* os)
{
    *os << forms.name;
}

// The machine's forms at each instruction-set level it runs: baseline,
// x86_64_v3 (AVX2), x86_64_v4 (AVX-512).
inline std::vector<named_kernel_forms> kernel_forms_to_test()
{
    const kernel_forms_t& machine = machine_kernel_forms();
    std::vector<named_kernel_forms> levels;
    kernel_forms_t level = machine;
    level.avx2 = level.avx512 = false;
    levels.push_back({"baseline", level});
    if (machine.avx2) {
        level.avx2 = true;
        levels.push_back({"x86_64_v3", level});
    }
    if (machine.avx512) {
        level.avx512 = true;
        levels.push_back({"x86_64_v4", level});
    }
    return levels;
}

// The kernels take the parameter's forms while the test runs; a fixture
// of its own adds this beside its base.
class with_kernel_form_param : public testing::WithParamInterface<named_kernel_forms> {
    const kernel_forms_scope scope_{GetParam().forms};
};

class in_each_kernel_form : public testing::Test, public with_kernel_form_param {};

inline auto each_kernel_form()
{
    return testing::ValuesIn(kernel_forms_to_test());
}

inline std::string kernel_form_name(const testing::TestParamInfo<named_kernel_forms>& info)
{
    return info.param.name;
}

} // namespace test_support
