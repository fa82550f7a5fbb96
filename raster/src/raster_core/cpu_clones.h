// Function templates built for AVX2 beside the baseline, chosen when the
// library loads. clang (the fuzz build) cannot clone templates: there they
// take the baseline only.
#pragma once

#if defined(__clang__)
#define TEMPLATE_AVX2_CLONES
#else
#define TEMPLATE_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
