/*
 * Solves dense square linear systems by Crout LU decomposition with scaled partial pivoting.
 * LUDecompose packs L (with an implied unit diagonal) and U into one matrix, and records in index
 * the row swapped into each position. LUBackSubstitute replays those swaps on the right-hand side,
 * then runs forward and back substitution. LUSolve chains the two, so a matrix used for several
 * right-hand sides is better decomposed once and then back-substituted for each.
 */
#include "components/paddock/extmath.h"

#include <cmath>
#include <utility>

namespace vdn {

void copyVector(const TVector& src, TVector& dest) { dest = src; }
void copyMatrix(const TMatrix& src, TMatrix& dest) { dest = src; }

void LUDecompose(const TMatrix& A, TMatrix& LU, TIntVector& index, double& parity) {
  const std::size_t n = A.size();
  for (const TVector& row : A)
    if (row.size() != n)
      throw LinearAlgebraError("Attempt to LU-decompose a matrix that is not square");
  // Work is done on copies that are moved out at the end, so a throw leaves LU, index and parity
  // as they were.
  TMatrix a = A;
  TIntVector idx(n, 0);
  TVector scale(n);
  double par = 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    double big = 0.0;
    for (double v : a[i]) big = std::max(big, std::fabs(v));
    if (big == 0.0) throw LinearAlgebraError("Attempt to LU-decompose a singular matrix");
    // The reciprocal of each row's largest magnitude weighs pivots by relative size: a row [2,
    // 100] gets scale 0.01, so its 2 scores only 0.02.
    scale[i] = 1.0 / big;
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = -1.0;
    std::size_t imax = j;
    for (std::size_t i = j; i < n; ++i) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double merit = scale[i] * std::fabs(sum);
      if (merit >= big) {  // the last row on ties
        big = merit;
        imax = i;
      }
    }
    if (imax != j) {
      std::swap(a[imax], a[j]);
      std::swap(scale[imax], scale[j]);
      par = -par;
    }
    idx[j] = static_cast<int>(imax);
    // A zero pivot becomes 1e-20, so the divisions below and in back substitution stay finite.
    if (a[j][j] == 0.0) a[j][j] = 1e-20;
    if (j + 1 < n) {
      const double d = 1.0 / a[j][j];
      for (std::size_t i = j + 1; i < n; ++i) a[i][j] *= d;
    }
  }
  LU = std::move(a);
  index = std::move(idx);
  parity = par;
}

void LUBackSubstitute(const TMatrix& LU, const TIntVector& index, const TVector& b, TVector& x) {
  const std::size_t n = LU.size();
  if (index.size() != n || b.size() != n)
    throw LinearAlgebraError("Sizes of an LU solve do not agree");
  TVector y = b;
  std::size_t first = n;  // first non-zero right-hand entry
  for (std::size_t i = 0; i < n; ++i) {
    const auto ip = static_cast<std::size_t>(index[i]);
    if (ip >= n) throw LinearAlgebraError("Sizes of an LU solve do not agree");
    double sum = y[ip];
    y[ip] = y[i];
    // Until the first non-zero entry is met, the earlier y are all zero, so the inner sum is
    // skipped.
    if (first < n)
      for (std::size_t j = first; j < i; ++j) sum -= LU[i][j] * y[j];
    else if (sum != 0.0)
      first = i;
    y[i] = sum;
  }
  for (std::size_t i = n; i-- > 0;) {
    double sum = y[i];
    for (std::size_t j = i + 1; j < n; ++j) sum -= LU[i][j] * y[j];
    y[i] = sum / LU[i][i];
  }
  x = std::move(y);
}

void LUSolve(const TMatrix& A, TVector& x, const TVector& b) {
  TMatrix lu;
  TIntVector index;
  double parity = 1.0;
  LUDecompose(A, lu, index, parity);
  LUBackSubstitute(lu, index, b, x);
}

}  // namespace vdn
