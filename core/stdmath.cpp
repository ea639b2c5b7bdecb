/*
 * Implements the number routines as independent free functions that keep no state between calls.
 * discreteFourier is the only caller of the complex helpers here: it forms each twiddle factor by
 * repeated complex multiplication rather than calling cos and sin for every term.
 */
#include "core/stdmath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace vdn {

std::int32_t largerInt(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int32_t smallerInt(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
float largerReal(float a, float b) { return a > b ? a : b; }
// When a is NaN both comparisons fail, so largerReal returns b and smallerReal returns a.
float smallerReal(float a, float b) { return a >= b ? b : a; }

float floorReal(float x) { return std::floor(x); }

float safeDivide(float x, float y) {
  // The numerator test comes first, so a tiny x gives 0 even when y is also zero or tiny. isfinite
  // then catches overflow: for example, 1e30 / 1e-20 gives 1e50, which is inf as a float, so 0 is
  // returned.
  if (std::fabs(x) < 1E-7f || y == 0.0f) return 0.0f;
  const float q = x / y;
  return std::isfinite(q) ? q : 0.0f;
}

double safePower(double x, double y) {
  if (std::fabs(x) < 1E-7) return 0.0;
  if (x < 0.0) throw std::runtime_error("Power of negative number attempted");
  // For positive x, exp(log(x) * y) is the real power. The zero case is handled above because
  // log(0) would be -infinity.
  return std::exp(std::log(x) * y);
}

float ramp(float x, float lo, float hi) {
  // A falling ramp reuses the rising one: ramp(2.5, 4, 2) = 1 - ramp(2.5, 2, 4) = 1 - 0.25 = 0.75.
  if (lo > hi) return 1.0f - ramp(x, hi, lo);
  // When lo equals hi, every x meets one of these two tests, so the division below never sees
  // zero.
  if (x <= lo) return 0.0f;
  if (x >= hi) return 1.0f;
  return (x - lo) / (hi - lo);
}

TComplex makeComplex(double re, double im) { return TComplex{re, im}; }

TComplex complexAdd(const TComplex& a, const TComplex& b) {
  return TComplex{a.re + b.re, a.im + b.im};
}

TComplex complexMultiply(const TComplex& a, const TComplex& b) {
  return TComplex{a.re * b.re - a.im * b.im, a.re * b.im + b.re * a.im};
}

void complexDivideByReal(TComplex& c, double x) {
  c.re /= x;
  c.im /= x;
}

float arraySum(std::span<const float> values, int count) {
  if (count <= 0) return 0.0f;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), values.size());
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) sum = sum + values[i];
  return sum;
}

float logistic(const TLogisticParams& params, float x) {
  const float a = (x - params.centre) * params.slope;
  // The ±30 cutoffs keep exp from overflowing; beyond them the result is already 0 or 1 at single
  // precision.
  if (a < -30.0f) return 0.0f;
  if (a > 30.0f) return 1.0f;
  return static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(a))));
}

void discreteFourier(std::span<const TComplex> input, int n, bool inverse,
                     std::span<TComplex> output) {
  if (n < 0 || input.size() < static_cast<std::size_t>(n) ||
      output.size() < static_cast<std::size_t>(n))
    throw std::invalid_argument("Fourier transform needs n values in and out");
  if (n == 0) return;
  // The angle is negative for the forward transform. r holds w^k, and p runs through r^j, so each
  // term is input[j] * exp(±2πi·jk/n).
  const double step = (inverse ? 2.0 : -2.0) * std::numbers::pi / n;
  const TComplex w{std::cos(step), std::sin(step)};
  TComplex r{1.0, 0.0};
  // Computed aside so that input and output may share storage.
  std::vector<TComplex> result(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    TComplex sum{0.0, 0.0};
    TComplex p{1.0, 0.0};
    for (int j = 0; j < n; ++j) {
      sum = complexAdd(sum, complexMultiply(input[j], p));
      p = complexMultiply(p, r);
    }
    result[k] = sum;
    r = complexMultiply(r, w);
  }
  for (int k = 0; k < n; ++k) {
    output[k] = result[k];
    // Only the forward result is scaled by 1/n and the inverse is the bare sum, so a forward
    // transform followed by an inverse returns the input.
    if (!inverse) complexDivideByReal(output[k], n);
  }
}

}  // namespace vdn
