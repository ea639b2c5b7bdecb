// Number routines shared by the whole system: min/max, a true floor, guarded division and
// power, a linear ramp, a logistic curve, array sums and a small complex/Fourier kit.
#pragma once

#include <cstdint>
#include <span>

namespace vdn {

// Marks "no number entered" in numeric edits and missing farm-system parameters.
inline constexpr float BLANK_VALUE = -3.33333E33f;

struct TComplex {
  double re = 0.0;
  double im = 0.0;
};

// Parameters of logistic(): the curve's centre and its slope.
struct TLogisticParams {
  float centre = 0.0f;
  float slope = 0.0f;
};

std::int32_t largerInt(std::int32_t a, std::int32_t b);
std::int32_t smallerInt(std::int32_t a, std::int32_t b);
// With equal arguments both return b.
float largerReal(float a, float b);
float smallerReal(float a, float b);

// True floor: -2.0 stays -2.0, -2.5 gives -3.0.
float floorReal(float x);

// 0 when |x| < 1E-7 (a zero part of a zero total); also 0 when y is 0 or the quotient
// is not a finite single, so a zero total never yields inf or NaN.
float safeDivide(float x, float y);

// 0 when |x| < 1E-7; x < 0 throws std::runtime_error("Power of negative number attempted");
// otherwise exp(ln(x) * y).
double safePower(double x, double y);

// 0 at or below lo, 1 at or above hi, linear between; lo > hi gives 1 - ramp(x, hi, lo).
float ramp(float x, float lo, float hi);

TComplex makeComplex(double re, double im);
TComplex complexAdd(const TComplex& a, const TComplex& b);
TComplex complexMultiply(const TComplex& a, const TComplex& b);
void complexDivideByReal(TComplex& c, double x);

// Sum of the first count values (never more than values holds), rounded to single after
// each addition; count <= 0 gives 0.
float arraySum(std::span<const float> values, int count);

// 0 below a = -30, 1 above a = 30, else 1 / (1 + exp(-a)) with a = (x - centre) * slope.
float logistic(const TLogisticParams& params, float x);

// Plain O(n^2) discrete Fourier transform of input[0..n-1] into output[0..n-1]; the forward
// transform (inverse false) is divided by n. input and output may be the same storage.
// Throws std::invalid_argument when n is negative or either span holds fewer than n values.
void discreteFourier(std::span<const TComplex> input, int n, bool inverse,
                     std::span<TComplex> output);

}  // namespace vdn
