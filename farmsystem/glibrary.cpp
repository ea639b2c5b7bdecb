/*
 * Root of a library tree: it makes children through the library factory, checks the children's
 * structure, gives long and short descriptions, and saves to and loads from a library file. Saving
 * first stamps the change time, then converts the text to Windows-1252 XML, compresses it and
 * writes it at once; loading collects warnings that the tree reports through reportLoadWarning.
 */
#include "farmsystem/glibrary.h"

#include "core/codepage.h"
#include "farmsystem/gfactory.h"

namespace vdn {

TGLibrary::TGLibrary() {
  FItemCode = ikLibrary;
  initAttributes(std::string("<type name=\"library\">") + STANDARD_FIELDS_DDML + "</type>");
}

std::unique_ptr<TSownfieldObject> TGLibrary::createNewObj(int iItemCode) {
  return createLibraryObject(iItemCode, "createNewObj()");
}

// Stops at the first child that returns non-zero, so sMessage holds only that child's message; a
// library with no children returns 0 and an empty message.
int TGLibrary::checkStructure(bool doFix, std::string& sMessage) {
  sMessage.clear();
  int result = 0;
  for (int i = 0; i < childCount() && result == 0; ++i) {
    result = getChildComponent(i)->checkStructure(doFix, sMessage);
  }
  return result;
}

std::string TGLibrary::description() const {
  std::string s = "Library: " + Name();
  std::string d = Descr();
  // A description of zero or one character is left out here and in descriptionBrief.
  if (d.size() > 1) s += "\r\nDescription: " + d;
  return s;
}

std::string TGLibrary::descriptionBrief() const {
  std::string s;
  std::string d = Descr();
  if (d.size() > 1) s = itemTypeName(ikLibrary) + ": " + d;
  std::string saved = ChangedTime() > 0 ? formatDateTimeText(ChangedTime(), false) : std::string();
  if (!saved.empty()) {
    if (!s.empty()) s += "\r\n";
    s += "Last saved: " + saved;
  }
  return s;
}

// The time is stamped before the text is built so the saved file holds it; the same clock reading
// is passed on to the compressor.
void TGLibrary::saveToFile(const std::string& filename) {
  std::int64_t now = libraryClockNow();
  setChangedTime(localClockToDateTime(now));
  std::string bytes = utf8ToCp1252Xml(libraryFileText());
  writeFileAtomically(filename, compressLibraryText(bytes, filename, now));
}

void TGLibrary::loadFromFile(const std::string& filename) {
  // Warnings are cleared first so that the list reflects only this load.
  FLoadWarnings.clear();
  TSownfieldObject::loadFromFile(filename);
}

void TGLibrary::reportLoadWarning(const std::string& objectPath, const std::string& message) {
  FLoadWarnings.push_back({objectPath, message});
}

}  // namespace vdn
