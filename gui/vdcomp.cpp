/*
 * Writes the opening XML tag of a factor-list component proxy, adding its replaces attribute
 * beside name, active flag and class.
 */
#include "gui/vdcomp.h"

#include "core/xmlparser.h"

namespace vdn {

std::string TVDComponent::writeOpenTag(const std::string& elementName) const {
  return "<" + elementName + " name=\"" + escapeXMLBasic(Name()) + "\" replaces=\"" +
         escapeXMLBasic(replaces) + "\" active=\"" + (isActive() ? "T" : "F") + "\" class=\"" +
         escapeXMLBasic(CompClass()) + "\">";
}

}  // namespace vdn
