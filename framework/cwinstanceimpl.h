// What the component base class's units share: the line break of their texts, number texts
// and XML escaping.
#pragma once

#include <string>
#include <string_view>

#include "core/xmlparser.h"

namespace vdn::cwinstanceimpl {

inline constexpr const char* CRLF = "\r\n";

inline std::string num(long long v) { return std::to_string(v); }

inline std::string esc(std::string_view s) { return escapeXMLBasic(s); }

}  // namespace vdn::cwinstanceimpl
