// Typed-date entry: the parser behind the date edit control and its display text.
#pragma once

#include <string>

#include "core/stddate.h"

namespace vdn {

// Order in which the parts of a typed date are read and shown; dsFixed reads each part from
// the character positions a mask gives ("D", "M", "Y").
enum TDateStyle : int { dsDMY, dsMDY, dsYMD, dsFixed };

// Which parts an entry consists of.
enum TDateType : int { dtDMY, dtDM, dtMY, dtM, dtY };

// The packed date the text gives, or NO_DATE. Months may be numbers or names ("SEP",
// "Sept", "september"); two-digit years are 1900-1999. A part whose digits do not fit its
// range, a day past its month's end, or a missing required part gives NO_DATE. Parts the
// date type does not contain are 0 in the result. Never throws.
TPackedDate parseDateText(const std::string& text, TDateStyle style, TDateType dateType,
                          const std::string& mask = std::string());

// Display text built from "D", "mmm" and "YYYY" in the style's order, e.g. "1 Jan 1995";
// a part is shown only when it is set and the date type contains it.
std::string dateEditText(TPackedDate d, TDateStyle style, TDateType dateType);

}  // namespace vdn
