// The truncated least-squares solution of the colour calibration.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include "colour/color_calib/color_transform.h"

namespace {

using namespace qxapi;

constexpr double solution_tolerance = 1e-4; // relative to the largest element

// Copies any cv::Mat into a double Eigen matrix, converting the depth first so that at<double>
// reads valid elements.
Eigen::MatrixXd ToEigen(const cv::Mat& m)
{
    cv::Mat d;
    m.convertTo(d, CV_64F);
    Eigen::MatrixXd e(d.rows, d.cols);
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < d.cols; ++j)
            e(i, j) = d.at<double>(i, j);
    return e;
}

// The pseudo-inverse solution with Eigen, the same truncation written out.
Eigen::MatrixXd EigenSolution(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
{
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::VectorXd w = svd.singularValues();
    for (Eigen::Index i = 0; i < w.size(); ++i)
        w(i) = (i < 12 && w(i) <= w(0) / 1000.0) || w(i) == 0.0 ? 0.0 : 1.0 / w(i);
    // Computes V·diag(w⁺)·Uᵀ·b, so every column of b is solved at once.
    return svd.matrixV() * w.asDiagonal() * svd.matrixU().transpose() * b;
}

void ExpectClose(const cv::Mat& got, const Eigen::MatrixXd& want)
{
    ASSERT_EQ(got.rows, want.rows());
    ASSERT_EQ(got.cols, want.cols());
    // The solver's result is read with at<float>, so it must be CV_32F.
    const double scale = want.cwiseAbs().maxCoeff();
    for (int i = 0; i < got.rows; ++i)
        for (int j = 0; j < got.cols; ++j)
            EXPECT_NEAR(got.at<float>(i, j), want(i, j), solution_tolerance * scale) << i << ", " << j;
}

TEST(SolveColorTransform, MatchesEigensPseudoInverseOnARandomSystem)
{
    // With 8 rows the thin SVD yields only 8 values, so the twelve-value cap never binds.
    for (const int patches : {24, 8}) { // 8: fewer patches than kept singular values
        cv::Mat a(patches, 12, CV_32F), b(patches, 36, CV_32F);
        cv::RNG rng(7 + patches);
        rng.fill(a, cv::RNG::UNIFORM, 10.0, 240.0);
        rng.fill(b, cv::RNG::UNIFORM, 0.0, 1.0);
        ExpectClose(SolveColorTransform(a, b), EigenSolution(ToEigen(a), ToEigen(b)));
    }
}

TEST(SolveColorTransform, DropsSingularValuesAtMostAThousandthOfTheFirst)
{
    // A = U diag(1000, 500, 2, 1) V^T with orthonormal U (6 x 4) and V (4 x 4).
    cv::Mat random(6, 6, CV_64F), u, v;
    cv::RNG rng(3);
    rng.fill(random, cv::RNG::UNIFORM, -1.0, 1.0);
    const cv::SVD basis(random);
    u = basis.u.colRange(0, 4);
    v = basis.vt.rowRange(0, 4).colRange(0, 4).t();
    const cv::SVD square(v);
    // Multiplying the SVD factors of the square block gives the nearest orthonormal matrix to v.
    v = square.u * square.vt; // orthonormal 4 x 4
    const cv::Mat w = (cv::Mat_<double>(4, 1) << 1000.0, 500.0, 2.0, 1.0);
    const cv::Mat a = u * cv::Mat::diag(w) * v.t();
    cv::Mat b(6, 36, CV_64F);
    rng.fill(b, cv::RNG::UNIFORM, 0.0, 1.0);

    // Kept: 1000, 500 and 2; 1 is at the threshold and goes.
    const cv::Mat inverse = (cv::Mat_<double>(4, 1) << 1e-3, 2e-3, 0.5, 0.0);
    // The expected value comes from the known construction, not from an SVD of a.
    const cv::Mat expected = v * cv::Mat::diag(inverse) * u.t() * b;
    cv::Mat a32, b32;
    // The inputs are converted to float because ExpectClose reads the solver's output as float.
    a.convertTo(a32, CV_32F);
    b.convertTo(b32, CV_32F);
    ExpectClose(SolveColorTransform(a32, b32), ToEigen(expected));
}

} // namespace
