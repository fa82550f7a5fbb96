// The least-squares matrix from patch means to reference spectra.
#pragma once

#include <opencv2/core.hpp>

namespace qxapi {

// Of the first min(12, count) singular values, those kept.
inline constexpr int TruncatedSingularValues = 12;

// V diag(1/w) U^T B from the thin SVD A = U diag(w) V^T of the patch means
// A (P x N, 32-bit float): of the first min(12, count) singular values every
// one at most w[0] / 1000 counts as 0, whose reciprocal is 0. B is the
// reference (P x 36); the result is N x 36, 32-bit float. An empty A gives
// an N x 36 zero matrix.
cv::Mat SolveColorTransform(const cv::Mat& patchMeans, const cv::Mat& reference);

} // namespace qxapi
