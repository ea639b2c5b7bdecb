/*
 * Checks the numeric helpers in stdmath against fixed cases. These cover tie-breaking in
 * larger/smaller, a true floor, guarded division and power, a clamped linear ramp, a saturating
 * logistic curve, bounded array sums, complex arithmetic and a direct discrete Fourier transform.
 * Each test builds its own inputs, and no state is shared between them. The Fourier tests pass
 * input and output vectors by reference and rely on the forward direction alone carrying the 1/n
 * scale.
 */
#include "core/stdmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace vdn {
namespace {

// For distinct values argument order does not matter: largerInt(3, -4) and largerInt(-4, 3) both
// give 3. The order only shows when the two compare equal, which the signed-zero checks below
// expose.
TEST(StdMath, LargerSmallerPickTheSecondOnTies) {
  EXPECT_EQ(largerInt(3, -4), 3);
  EXPECT_EQ(largerInt(-4, 3), 3);
  EXPECT_EQ(smallerInt(3, -4), -4);
  EXPECT_EQ(smallerInt(-4, 3), -4);
  EXPECT_EQ(largerReal(1.5f, 2.5f), 2.5f);
  EXPECT_EQ(smallerReal(1.5f, 2.5f), 1.5f);
  // -0.0 and 0.0 compare equal, so the sign shows which argument came back.
  EXPECT_TRUE(std::signbit(largerReal(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(smallerReal(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(largerReal(-0.0f, 0.0f)));
  EXPECT_FALSE(std::signbit(smallerReal(-0.0f, 0.0f)));
}

// Negative non-integers go down, not toward zero: -2.5 gives -3 and -0.25 gives -1, where
// truncation would give -2 and 0. The tiny 1e-7 must still floor to 0.
TEST(StdMath, FloorRealIsATrueFloor) {
  const struct {
    float x, expected;
  } cases[] = {{2.5f, 2.0f}, {-2.5f, -3.0f},  {-2.0f, -2.0f}, {0.0f, 0.0f},
               {2.0f, 2.0f}, {-0.25f, -1.0f}, {1e-7f, 0.0f},  {123456.75f, 123456.0f}};
  for (const auto& c : cases) EXPECT_EQ(floorReal(c.x), c.expected) << c.x;
}

// Zero comes back for more than a zero divisor. A numerator of 1e-8 gives 0 even over 5, while
// 2e-7 / 1e-7 still gives 2. The quotient 1e30 / 1e-30, which would overflow a float, also gives
// 0.
TEST(StdMath, SafeDivideGuardsBothOperands) {
  const struct {
    float x, y, expected;
  } cases[] = {{0, 0, 0},  {1e-8f, 5, 0},      {3, 4, 0.75f}, {-3, 4, -0.75f},     {1, 0, 0},
               {-1, 0, 0}, {1e30f, 1e-30f, 0}, {1e-8f, 0, 0}, {2e-7f, 1e-7f, 2.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(safeDivide(c.x, c.y), c.expected) << c.x << "/" << c.y;
}

// A zero base with a negative exponent gives 0 instead of infinity. A negative base as small as
// -5e-8 also gives 0 rather than an error. Only a clearly negative base such as -2 throws
// runtime_error, and its exact message is pinned.
TEST(StdMath, SafePower) {
  EXPECT_NEAR(safePower(10, 2), 100.0, 1e-9);
  EXPECT_NEAR(safePower(10, -3), 0.001, 1e-15);
  EXPECT_NEAR(safePower(2, 0.5), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(safePower(0, -1), 0.0);
  EXPECT_EQ(safePower(-5e-8, 3), 0.0);
  try {
    safePower(-2, 2);
    FAIL() << "no error for a negative base";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Power of negative number attempted");
  }
}

// ramp maps x linearly from lo..hi onto 0..1 and clamps outside. With lo above hi the direction
// reverses: x = 2, lo = 10, hi = 0 gives (10 - 2) / 10 = 0.8. When lo equals hi the result is a
// step: 3 gives 0 and 3.5 gives 1.
TEST(StdMath, Ramp) {
  const struct {
    float x, lo, hi, expected;
  } cases[] = {{5, 0, 10, 0.5f}, {5, 10, 0, 0.5f}, {2, 10, 0, 0.8f}, {0, 0, 10, 0},
               {-1, 0, 10, 0},   {10, 0, 10, 1},   {11, 0, 10, 1},   {3, 3, 3, 0},
               {3.5f, 3, 3, 1},  {12, 10, 0, 0},   {-2, 10, 0, 1}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ramp(c.x, c.lo, c.hi), c.expected) << c.x << " " << c.lo << " " << c.hi;
}

// The first field acts as the midpoint, where the result is 0.5. The argument is (x - first) *
// second, as the trailing note on the last check gives a = (71 - 10) * 0.5.
TEST(StdMath, Logistic) {
  const TLogisticParams p{0.0f, 1.0f};
  EXPECT_FLOAT_EQ(logistic(p, 0), 0.5f);
  EXPECT_EQ(logistic(p, 31), 1.0f);
  // 1 / (1 + e^31) is far above the smallest float, yet the result is exactly 0.0f. So large
  // arguments are cut off rather than computed.
  EXPECT_EQ(logistic(p, -31), 0.0f);
  EXPECT_FLOAT_EQ(logistic(p, 2), static_cast<float>(1.0 / (1.0 + std::exp(-2.0))));
  const TLogisticParams shifted{10.0f, 0.5f};
  EXPECT_FLOAT_EQ(logistic(shifted, 10), 0.5f);
  EXPECT_GT(logistic(shifted, 12), 0.5f);
  EXPECT_EQ(logistic(shifted, 10 + 61), 1.0f);  // a = 30.5
}

// A count of 0 or below sums nothing. A count past the end is held to the size, so 100 gives the
// same 3.0f as 3 (1.5 + 2.5 - 1).
TEST(StdMath, ArraySumStaysInsideTheArray) {
  const std::vector<float> v = {1.5f, 2.5f, -1.0f};
  EXPECT_EQ(arraySum(v, 0), 0.0f);
  EXPECT_EQ(arraySum(v, -1), 0.0f);
  EXPECT_EQ(arraySum(v, 2), 4.0f);
  EXPECT_EQ(arraySum(v, 3), 3.0f);
  EXPECT_EQ(arraySum(v, 100), 3.0f);  // never reads past the values
  // Rounded to single after every addition: 1 + 1e-8 is lost each time.
  const std::vector<float> small = {1.0f, 1e-8f, 1e-8f, 1e-8f};
  EXPECT_EQ(arraySum(small, 4), 1.0f);
}

// The product follows (a+bi)(c+di) = (ac - bd) + (ad + bc)i: re = 1*3 - 2*(-4) = 11 and im =
// 1*(-4) + 2*3 = 2.
TEST(StdMath, ComplexArithmetic) {
  const TComplex a = makeComplex(1, 2), b = makeComplex(3, -4);
  const TComplex s = complexAdd(a, b);
  EXPECT_EQ(s.re, 4);
  EXPECT_EQ(s.im, -2);
  const TComplex m = complexMultiply(a, b);  // (1+2i)(3-4i) = 11 + 2i
  EXPECT_EQ(m.re, 11);
  EXPECT_EQ(m.im, 2);
  TComplex c = makeComplex(6, -3);
  // complexDivideByReal changes its argument in place: (6 - 3i) / 3 = 2 - i.
  complexDivideByReal(c, 3);
  EXPECT_EQ(c.re, 2);
  EXPECT_EQ(c.im, -1);
}

// A unit impulse has a flat spectrum. With n = 4 the forward transform puts 1/n = 0.25 in every
// bin, and the inverse puts 1, so only the forward direction divides by n.
TEST(StdMath, DiscreteFourierOfAnImpulse) {
  const std::vector<TComplex> in = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
  std::vector<TComplex> out(4);
  discreteFourier(in, 4, false, out);
  for (const TComplex& c : out) {
    EXPECT_NEAR(c.re, 0.25, 1e-12);
    EXPECT_NEAR(c.im, 0.0, 1e-12);
  }
  discreteFourier(in, 4, true, out);
  for (const TComplex& c : out) {
    EXPECT_NEAR(c.re, 1.0, 1e-12);
    EXPECT_NEAR(c.im, 0.0, 1e-12);
  }
}

TEST(StdMath, DiscreteFourierRoundTripAndSign) {
  // A cosine of one cycle: forward transform puts 0.5 in bins 1 and n-1.
  const int n = 8;
  std::vector<TComplex> in(n), freq(n), back(n);
  // The real ramp and nonzero imaginary part make the input asymmetric. The round trip must then
  // restore both parts, which fails if the two directions disagree on sign or scale.
  for (int j = 0; j < n; ++j) in[j] = {std::cos(2 * M_PI * j / n) + 0.25 * j, 0.1 * j};
  discreteFourier(in, n, false, freq);
  discreteFourier(freq, n, true, back);
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(back[j].re, in[j].re, 1e-9);
    EXPECT_NEAR(back[j].im, in[j].im, 1e-9);
  }
  // e^{+i 2 pi j / n}: forward (angle -2 pi / n) puts all of it in bin 1.
  for (int j = 0; j < n; ++j) in[j] = {std::cos(2 * M_PI * j / n), std::sin(2 * M_PI * j / n)};
  // Bin 1 holding 1.0 while bin n-1 holds nothing fixes the sign of the forward exponent. With the
  // opposite sign the energy would land in bin n-1.
  discreteFourier(in, n, false, freq);
  EXPECT_NEAR(freq[1].re, 1.0, 1e-9);
  EXPECT_NEAR(std::hypot(freq[n - 1].re, freq[n - 1].im), 0.0, 1e-9);
}

TEST(StdMath, DiscreteFourierInPlaceAndBadSizes) {
  std::vector<TComplex> v = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
  // The same vector serves as input and output and must still give the inverse of the impulse. So
  // the transform cannot overwrite an input entry it still needs.
  discreteFourier(v, 4, true, v);
  for (const TComplex& c : v) EXPECT_NEAR(c.re, 1.0, 1e-12);
  std::vector<TComplex> shortOut(3);
  EXPECT_THROW(discreteFourier(v, 4, false, shortOut), std::invalid_argument);
  EXPECT_THROW(discreteFourier(shortOut, 4, false, v), std::invalid_argument);
  // A vector shorter than n on either side, or a negative n, throws invalid_argument. n = 0 is
  // accepted without error.
  EXPECT_THROW(discreteFourier(v, -1, false, v), std::invalid_argument);
  EXPECT_NO_THROW(discreteFourier(v, 0, false, v));
}

}  // namespace
}  // namespace vdn
