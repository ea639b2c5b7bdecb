// The LU decomposition with scaled pivoting and its solve.
#include "components/paddock/extmath.h"

#include <gtest/gtest.h>

namespace vdn {
namespace {

struct LUCase {
  const char* what;
  TMatrix A;
  TVector b;
  TIntVector index;
  double parity;
  TVector x;
  double determinant;
};

TEST(LinearAlgebra, DecomposeAndSolveCaseTable) {
  const LUCase cases[] = {
      // Scaled pivots tie at 1 in the first column: the last row is taken.
      {"tie on the scaled pivot", {{4, 3}, {6, 3}}, {10, 12}, {1, 1}, -1, {1, 2}, -6},
      {"no swap", {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}}, {5, -2, 9}, {0, 1, 2}, 1, {1, 1, 2}, -16},
      // Singular without a zero row: the zero pivot becomes 1e-20 and a solution still comes.
      {"singular rows", {{1, 2}, {2, 4}}, {3, 6}, {1, 1}, -1, {3, 0}, 0},
      {"one by one", {{5}}, {10}, {0}, 1, {2}, 5},
      // Leading zero right-hand entries are skipped in the forward pass.
      {"zero leading right-hand side",
       {{1, 0, 0}, {0, 2, 0}, {0, 0, 4}},
       {0, 0, 8},
       {0, 1, 2},
       1,
       {0, 0, 2},
       8},
  };
  for (const auto& c : cases) {
    TMatrix lu;
    TIntVector index;
    double parity = 0;
    LUDecompose(c.A, lu, index, parity);
    EXPECT_EQ(index, c.index) << c.what;
    EXPECT_EQ(parity, c.parity) << c.what;
    double det = parity;
    for (std::size_t i = 0; i < lu.size(); ++i) det *= lu[i][i];
    EXPECT_NEAR(det, c.determinant, 1e-12) << c.what;
    TVector x;
    LUBackSubstitute(lu, index, c.b, x);
    ASSERT_EQ(x.size(), c.x.size()) << c.what;
    for (std::size_t i = 0; i < x.size(); ++i)
      EXPECT_NEAR(x[i], c.x[i], 1e-9) << c.what << " x" << i;
    TVector y;
    LUSolve(c.A, y, c.b);
    EXPECT_EQ(x, y) << c.what;
  }
}

TEST(LinearAlgebra, DecomposeLeavesTheInputAlone) {
  const TMatrix A = {{4, 3}, {6, 3}};
  TMatrix copy = A, lu;
  TIntVector index;
  double parity = 0;
  LUDecompose(copy, lu, index, parity);
  EXPECT_EQ(copy, A);
  // The factors of the swapped rows: L = [[1,0],[2/3,1]], U = [[6,3],[0,1]].
  EXPECT_DOUBLE_EQ(lu[0][0], 6);
  EXPECT_DOUBLE_EQ(lu[0][1], 3);
  EXPECT_NEAR(lu[1][0], 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(lu[1][1], 1, 1e-15);
}

TEST(LinearAlgebra, Refusals) {
  struct Case {
    const char* what;
    TMatrix A;
    const char* message;
  };
  const Case cases[] = {
      {"zero row", {{1, 2}, {0, 0}}, "Attempt to LU-decompose a singular matrix"},
      {"zero first row",
       {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}},
       "Attempt to LU-decompose a singular matrix"},
      {"not square", {{1, 2}, {3}}, "Attempt to LU-decompose a matrix that is not square"},
  };
  for (const auto& c : cases) {
    TMatrix lu = {{7}};
    TIntVector index = {9};
    double parity = 3;
    try {
      LUDecompose(c.A, lu, index, parity);
      ADD_FAILURE() << c.what;
    } catch (const LinearAlgebraError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(lu, TMatrix{{7}}) << c.what;
    EXPECT_EQ(index, TIntVector{9}) << c.what;
    EXPECT_EQ(parity, 3) << c.what;
  }
  TVector x;
  EXPECT_THROW(LUBackSubstitute({{1}}, {0}, {1, 2}, x), LinearAlgebraError);
  EXPECT_THROW(LUBackSubstitute({{1}}, {3}, {1}, x), LinearAlgebraError);
}

}  // namespace
}  // namespace vdn
