/*
 * Takes the folder's name from the root element's name attribute.
 */
#include "gui/fldrpsr.h"

namespace vdn {

void TFolderParser::readName() { FName = getAttrValue(rootNode(), "name"); }

}  // namespace vdn
