// The Eigen peers' bodies, compiled once per instruction set into the
// namespace eigen_peer::EIGEN_PEER_ISA. Included by colorimetry_eigen*.cpp only.
#include <algorithm>

#include <Eigen/Dense>

#include "colorimetry_eigen.h"

namespace eigen_peer::EIGEN_PEER_ISA {

void Reconstruct(const Reconstruction& r)
{
    using Input = Eigen::Map<const Eigen::Matrix<float, Channels, Eigen::Dynamic>, Eigen::Unaligned, Eigen::OuterStride<>>;
    using Output = Eigen::Map<Eigen::Matrix<float, Bands, Eigen::Dynamic>, Eigen::Unaligned, Eigen::OuterStride<>>;
    using Block = Eigen::Map<const Eigen::Matrix<double, Bands, Channels>>;
    // Made once, reused by every call.
    static Eigen::Matrix<double, Bands, Eigen::Dynamic> sums;
    // sums is static, so every call shares it; resizing to the same height keeps its storage, and
    // only a change of height reallocates.
    sums.resize(Bands, r.height);
    for (int x = 0; x < r.width; ++x) {
        // Column x's samples start x * Channels floats in and each row lies width * Channels
        // floats on; for width 4 and x 1, they start at 12, 48 apart.
        const Input in(r.pixels + static_cast<std::size_t>(x) * Channels, Channels, r.height,
                       Eigen::OuterStride<>(r.width * Channels));
        Output result(r.out + static_cast<std::size_t>(x) * Bands, Bands, r.height, Eigen::OuterStride<>(r.width * Bands));
        // Each column has its own block of Bands * Channels = 432 doubles.
        const Block transposed(r.transposed + static_cast<std::size_t>(x) * Bands * Channels);
        sums.noalias() = transposed * in.cast<double>();
        // The double sum is narrowed to float first, then scaled by 255 in double and narrowed
        // again.
        result = (sums.cast<float>().cast<double>() * 255.0).cast<float>();
    }
}

void ToXYZ(const SpectraToXYZ& s)
{
    constexpr int Run = 1024;
    const Eigen::Map<const Eigen::Matrix<float, Bands, Eigen::Dynamic>> in(s.spectra, Bands, s.pixels);
    Eigen::Map<Eigen::Matrix<float, 3, Eigen::Dynamic>> out(s.xyz, 3, s.pixels);
    const Eigen::Map<const Eigen::Matrix<double, 3, Bands>> weights(s.weights);
    // Runs of pixels in double, in buffers made once.
    static Eigen::Matrix<double, Bands, Eigen::Dynamic> run(Bands, Run);
    static Eigen::Matrix<double, 3, Eigen::Dynamic> sums(3, Run);
    for (Eigen::Index first = 0; first < in.cols(); first += Run) {
        // The last run takes what remains: 2500 pixels run as 1024, 1024 and 452.
        const Eigen::Index n = std::min<Eigen::Index>(Run, in.cols() - first);
        // Widening the run to double before the product makes the band sums accumulate in double.
        run.leftCols(n) = in.middleCols(first, n).cast<double>();
        sums.leftCols(n).noalias() = weights * run.leftCols(n);
        out.middleCols(first, n) = (sums.leftCols(n) * s.factor).cast<float>();
    }
}

} // namespace eigen_peer::EIGEN_PEER_ISA
