// Small readers shared by the definitions the farm-system library keeps as typed values
// (reports, issues): a whole number from its text, a field of a record.
#pragma once

#include "core/typeval.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace vdn::gdef {

// A whole number, blanks around it and a leading "+" allowed; false for anything else.
inline bool textToInt(std::string_view s, int& out) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

inline TTypedValue* member(const TTypedValue* rec, std::string_view name) {
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

}  // namespace vdn::gdef
