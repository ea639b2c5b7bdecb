// The two forms of a locality file "*.loc": a byte stream and a tagged text.
#pragma once

#include <string>

namespace vdn {

// True for the text form: "<locality>" ... "</locality>" around the trimmed text.
bool isLocalityText(const std::string& sText);

}  // namespace vdn
