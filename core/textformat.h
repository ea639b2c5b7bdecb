// Locale-free number and text formatting for printf-style patterns that come from outside
// (scripts, library files): each pattern is checked against the kind of its value first, so a
// pattern can never read a missing argument, write memory or produce unbounded output.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// Raised for a pattern that does not fit its value; what() is the cause text,
// `invalid format "%<spec>"`.
class EFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One conversion: "%" flags ("-+ 0#"), width, optional "." precision, one letter; the leading
// "%" may be left out. Integers take d, u, x; reals e, f, g, n; texts s. Width and precision at
// most 99. The letters work as in C's printf in the "C" locale ("." as decimal point; e, f, g
// default to 6 decimals); "n" is "f" with "," between groups of three integer digits. For "s"
// the width and precision count characters (UTF-8 sequences are never cut).
std::string formatInteger(std::string_view spec, long long value);
std::string formatReal(std::string_view spec, double value);
std::string formatText(std::string_view spec, std::string_view value);

// "General number format": the shortest text with at most 15 significant digits, ".":
// "2.5", "100", "0.001", "1E-7", "1.5E20", "-3"; fixed notation from 1E-5 up to 15 integer
// digits, otherwise scientific. "NAN", "INF", "-INF" for the non-finite values.
std::string formatGeneral(double value);

// The "%" + spec text that EFormatError names, for callers that refuse a pattern themselves.
std::string invalidFormatMessage(std::string_view spec);

}  // namespace vdn
