// The Eigen peers built with -mavx2, the flags of our kernels' AVX2 clones.
// Eigen's namespace is renamed so that none of its inline functions built
// for AVX2 can stand in for the baseline build's.
#define Eigen EigenAvx2
#define EIGEN_PEER_ISA avx2
#include "colorimetry_eigen_kernels.h"
