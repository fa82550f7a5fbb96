// The baseline build of the Eigen peers and the choice between it and the
// AVX2 build (colorimetry_eigen_avx2.cpp), made as our kernels' clones are.
#define EIGEN_PEER_ISA baseline
#include "colorimetry_eigen_kernels.h"

namespace eigen_peer {

namespace avx2 {
void Reconstruct(const Reconstruction& r);
void ToXYZ(const SpectraToXYZ& s);
} // namespace avx2

namespace {
const bool HasAVX2 = __builtin_cpu_supports("avx2");
}

void Reconstruct(const Reconstruction& r)
{
    HasAVX2 ? avx2::Reconstruct(r) : baseline::Reconstruct(r);
}

void ToXYZ(const SpectraToXYZ& s)
{
    HasAVX2 ? avx2::ToXYZ(s) : baseline::ToXYZ(s);
}

const char* InstructionSet()
{
    return HasAVX2 ? "AVX2" : "baseline";
}

} // namespace eigen_peer
