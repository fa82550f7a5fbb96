// Least-squares polynomial fit by orthogonal polynomials (Forsythe's
// three-term recurrence) and its evaluation.
//
// y(x) = sum c[k] P_k(x), k = 0..degree, with P_0 = 1, P_1(x) = x - alpha[1],
// P_k(x) = (x - alpha[k]) P_{k-1}(x) - beta[k] P_{k-2}(x). The fit adds one
// degree at a time and stops as soon as the residual sum of squares falls
// below the tolerance, so the recorded degree can be below the maximum.
#pragma once

namespace qxapi {

struct PolyFit {
    static constexpr int MaxTerms = 15;
    static constexpr int MaxDegree = MaxTerms - 1;

    double alpha[MaxTerms] = {};       // alpha[0] unused
    double coefficient[MaxTerms] = {};
    double beta[MaxTerms] = {};        // beta[0], beta[1] unused
    double tolerance = 0.0;            // residual sum of squares that ends the fit
    int degree = 0;                    // recurrence steps of the evaluation
    int lastIndex = 0;                 // data points - 1
};

// Fits y over x for `count` points (x = 0 .. count - 1 when `x` is null) up
// to degree min(maxDegree, 14, count - 1), with the tolerance count * 1e-4.
// No points: degree 0, all coefficients 0.
void FitPolynomial(PolyFit& fit, const double* y, const double* x, int count, int maxDegree);

// The recurrence behind FitPolynomial over points 0 .. lastIndex: fills
// coefficient, alpha and beta at indices 0 .. degree (0 above the degree
// reached) and returns the degree reached.
int FitOrthogonalPolynomial(int degree, int lastIndex, int count, const double* x, const double* y,
                            double* coefficient, double* alpha, double* beta, double tolerance);

double EvaluatePolynomial(double x, int degree, const double* coefficient, const double* alpha, const double* beta);

inline double EvaluatePolynomial(double x, const PolyFit& fit)
{
    return EvaluatePolynomial(x, fit.degree, fit.coefficient, fit.alpha, fit.beta);
}

} // namespace qxapi
