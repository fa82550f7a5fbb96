// Linked into a second build of the tests of the kernels that have vector
// forms, with the kernels' objects in the binary (liblattix.so keeps its
// forms to itself): every test runs with the kernels in their baseline
// forms, as a processor without AVX2 runs them.
#include <gtest/gtest.h>

#include <optional>

#include "raster_core/kernel_forms.h"

namespace {

class baseline_forms : public testing::Environment {
public:
    void SetUp() override
    {
        kernel_forms_t forms = machine_kernel_forms();
        forms.avx2 = forms.avx512 = false;
        scope_.emplace(forms);
    }
    void TearDown() override { scope_.reset(); }

private:
    std::optional<kernel_forms_scope> scope_;
};

[[maybe_unused]] const testing::Environment* const baseline_forms_registered =
    testing::AddGlobalTestEnvironment(new baseline_forms);

TEST(BaselineForms, AreTheFormsOfEveryTest)
{
    EXPECT_FALSE(kernel_forms().avx2);
    EXPECT_FALSE(kernel_forms().avx512);
}

} // namespace
