// An object's stored XML changed as an older version would have written it, for the upgrade
// tests of the farm-system objects.
#pragma once

#include "farmsystem/gobject.h"

#include <regex>
#include <string>

namespace vdn::fstest {

// The object's stored XML with its version replaced and extra init elements put first.
inline std::string restored(const TSownfieldObject& obj, const std::string& version,
                            const std::string& extra = {}) {
  std::string xml = obj.saveToXML(false);
  xml = std::regex_replace(xml, std::regex("ver=\"[^\"]*\""), "ver=\"" + version + "\"",
                           std::regex_constants::format_first_only);
  const std::size_t close = xml.find('>');
  return xml.substr(0, close + 1) + extra + xml.substr(close + 1);
}

// The XML without the stored value of one attribute (one that older versions did not have).
inline std::string without(const std::string& xml, const std::string& name) {
  return std::regex_replace(xml, std::regex("<init name=\"" + name + "\"[^\\n]*?</init>\\n?"), "");
}

}  // namespace vdn::fstest
