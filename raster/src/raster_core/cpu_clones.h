// Kernels built for more than one instruction set, the build chosen per
// call by the kernel forms. The kernel is an always-inline function (a
// body); each class below instantiates it in named functions, one per
// build, and `in` gives the one that `forms` names: the caller asks once,
// outside its pixel loops, and calls through the pointer as it would a
// clone the loader picked. Tests run every build the machine can through
// kernel_forms_scope, so the bodies other machines run are tested here.
//
//   avx2_clones: the baseline and AVX2 (as -mavx2: no fused multiply-add,
//                so a sum keeps the rounding of each product).
//   v3_clones:   the baseline and x86-64-v3 (AVX2, FMA, BMI1/2, ...).
//   v4_clones:   the baseline, x86-64-v3 and x86-64-v4 (AVX-512).
#pragma once

#include "raster_core/kernel_forms.h"

template <auto Body>
struct avx2_clones;

template <typename R, typename... A, R (*Body)(A...)>
struct avx2_clones<Body> {
    using form = R (*)(A...);
    static R baseline(A... a) { return Body(a...); }
    __attribute__((target("avx2"))) static R avx2(A... a) { return Body(a...); }
    static form in(const kernel_forms_t& forms) { return forms.avx2 ? avx2 : baseline; }
};

template <auto Body>
struct v3_clones;

template <typename R, typename... A, R (*Body)(A...)>
struct v3_clones<Body> {
    using form = R (*)(A...);
    static R baseline(A... a) { return Body(a...); }
    __attribute__((target("arch=x86-64-v3"))) static R v3(A... a) { return Body(a...); }
    static form in(const kernel_forms_t& forms) { return forms.avx2 ? v3 : baseline; }
};

template <auto Body>
struct v4_clones;

template <typename R, typename... A, R (*Body)(A...)>
struct v4_clones<Body> : v3_clones<Body> {
    using form = R (*)(A...);
    __attribute__((target("arch=x86-64-v4"))) static R v4(A... a) { return Body(a...); }
    static form in(const kernel_forms_t& forms) { return forms.avx512 ? v4 : v3_clones<Body>::in(forms); }
};
