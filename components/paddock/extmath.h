// Dense linear algebra for the water uptake model: LU decomposition with implicit (scaled)
// partial pivoting, and the solve that uses it.
#pragma once

#include <stdexcept>
#include <vector>

namespace vdn {

using TVector = std::vector<double>;
using TMatrix = std::vector<TVector>;
using TIntVector = std::vector<int>;

class LinearAlgebraError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void copyVector(const TVector& src, TVector& dest);
void copyMatrix(const TMatrix& src, TMatrix& dest);

// Crout's method on a copy of the n x n matrix A. On ties of the scaled pivot the last row is
// taken; a zero pivot is replaced by 1e-20, so a singular matrix with no zero row still
// decomposes. A row of zeros raises "Attempt to LU-decompose a singular matrix"; a matrix that
// is not square raises LinearAlgebraError too. parity is +1 or -1 (the sign of the row swaps).
void LUDecompose(const TMatrix& A, TMatrix& LU, TIntVector& index, double& parity);
void LUBackSubstitute(const TMatrix& LU, const TIntVector& index, const TVector& b, TVector& x);
void LUSolve(const TMatrix& A, TVector& x, const TVector& b);

}  // namespace vdn
