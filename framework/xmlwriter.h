// Append-only XML text writer with optional line breaks and blank indentation. It keeps no
// document tree and escapes nothing: names, attribute values and texts arrive escaped.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

class XMLWriterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSimpleXMLWriter {
 public:
  static constexpr int MAX_NESTING = 10;

  // iLevelIndent -1 writes everything on one line.
  TSimpleXMLWriter(int iBaseIndent, int iLevelIndent);

  void Clear();
  // Raises XMLWriterError when MAX_NESTING elements are already open.
  void beginElement(std::string_view sName);
  // Raises XMLWriterError when no element is open.
  void endElement();
  // Belongs right after beginElement: it neither closes nor tests the start tag.
  void writeAttribute(std::string_view sName, std::string_view sValue);
  void writeText(std::string_view sText, bool bDoIndent);
  // A "]]>" inside the text is split over two sections so the section stays well formed.
  void writeCDATA(std::string_view sText, bool bDoIndent);

  // Raises "Attempt to access incomplete XML text" while an element is open.
  const std::string& sXMLText() const;

 private:
  void closeStartTag();
  void newLine();
  void appendLines(std::string_view text, int extraIndent);

  int FBaseIndent;
  int FIndent;
  std::string FText;
  int FNesting = 0;
  std::array<std::string, MAX_NESTING> FElemNames;
  std::array<bool, MAX_NESTING> FEmpty{};
};

}  // namespace vdn
