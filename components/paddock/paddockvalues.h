// The paddock's init values as its editor shows them, read from and written to init XML. Kept
// apart from the dialog so that the reading and writing need no window toolkit.
#pragma once

#include <string>

namespace vdn {

struct TPaddockEditorValues {
  int iAllocator = 1;
  double Area = 1.0;   // ha
  double Slope = 0.0;  // degrees
};

TPaddockEditorValues initPaddockEditorValues();
// Defaults, then every value the text holds; a malformed text raises its parse message.
TPaddockEditorValues readPaddockInitData(const std::string& initXML);
// The init section with all three values, defaults included.
std::string writePaddockInitData(const TPaddockEditorValues& values);
// The paddock component's description, whose init values the two above read and write.
const std::string& paddockDescription();

}  // namespace vdn
