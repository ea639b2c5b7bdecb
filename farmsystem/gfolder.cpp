/*
 * Sets up library-tree folders: their attributes, the item types each folder may hold, a short
 * text description, and saving a folder as a library file. New items are made by the shared
 * library factory.
 */
#include "farmsystem/gfolder.h"

#include "core/codepage.h"
#include "farmsystem/gfactory.h"

namespace vdn {

TGFolder::TGFolder(int iItemCode) {
  FItemCode = iItemCode;
  initAttributes(std::string("<type name=\"folder\">") + STANDARD_FIELDS_DDML + "</type>");
}

bool TGFolder::canContain(int iItemType) const {
  // A rule folder admits every rule kind and nested rule folders, and a library folder admits
  // anything. Any other folder admits only items whose type equals its own ItemType().
  switch (ItemType()) {
    case ikManagementRule:
      switch (iItemType) {
        case ikReplacementRule:
        case ikReproductionRule:
        case ikMaintFeedingRule:
        case ikGrazingRule:
        case ikStockingRateRule:
        case ikProdFeedingRule:
        case ikHayCuttingRule:
        case ikManagementRule:
        case ikShearingRule:
        case ikPastureRule:
          return true;
        default:
          return false;
      }
    case ikLibrary:
      return true;
    default:
      return iItemType == ItemType();
  }
}

std::unique_ptr<TSownfieldObject> TGFolder::createNewObj(int iItemCode) {
  return createLibraryObject(iItemCode, "TGFolder.createNewObj()");
}

std::string TGFolder::description() const {
  std::string s = "Folder: " + Name();
  std::string d = Descr();
  // A description of one character or none is left out.
  if (d.size() > 1) s += "\r\nDescription: " + d;
  return s;
}

std::string folderFileText(const TSownfieldObject& obj) {
  return "<library>\r\n" + obj.saveToXML(false) + "\r\n</library>\r\n";
}

void TGFolder::saveToFile(const std::string& filename) {
  // The text is built in UTF-8 and converted to the 8-bit code page before the atomic write.
  writeFileAtomically(filename, utf8ToCp1252Xml(folderFileText(*this)));
}

}  // namespace vdn
