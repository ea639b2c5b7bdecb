/*
 * Builds XML text by appending to one string, while a fixed stack of MAX_NESTING names tracks the
 * open elements. A start tag stays open until content follows, so an element ended with nothing
 * inside becomes "/>". Line breaks and blanks come only from newLine. The text may be read only
 * once every element is closed.
 */
#include "framework/xmlwriter.h"

namespace vdn {

TSimpleXMLWriter::TSimpleXMLWriter(int iBaseIndent, int iLevelIndent)
    : FBaseIndent(iBaseIndent), FIndent(iLevelIndent) {
  Clear();
}

void TSimpleXMLWriter::Clear() {
  FText.clear();
  FNesting = 0;
  for (auto& n : FElemNames) n.clear();
  FEmpty.fill(false);
}

void TSimpleXMLWriter::closeStartTag() {
  // FEmpty marks an innermost element whose start tag still lacks its '>'; content written without
  // this would land inside the tag.
  if (FNesting > 0 && FEmpty[FNesting - 1]) {
    FText += '>';
    FEmpty[FNesting - 1] = false;
  }
}

void TSimpleXMLWriter::newLine() {
  if (FIndent == -1) return;
  FText += "\r\n";
  // E.g. base 2, level 3, third level of nesting: 3*2+2 = 8 blanks.
  int blanks = FIndent * (FNesting - 1) + FBaseIndent;
  if (blanks > 0) FText.append(static_cast<size_t>(blanks), ' ');
}

void TSimpleXMLWriter::beginElement(std::string_view sName) {
  if (FNesting >= MAX_NESTING)
    throw XMLWriterError("Attempt to nest XML elements more than 10 levels deep");
  closeStartTag();
  ++FNesting;
  FElemNames[FNesting - 1] = std::string(sName);
  FEmpty[FNesting - 1] = true;
  // The break comes after the push, so the new element is indented to its own depth; the root gets
  // no leading break.
  if (FNesting > 1) newLine();
  FText += '<';
  FText += sName;
}

void TSimpleXMLWriter::endElement() {
  if (FNesting <= 0) throw XMLWriterError("Attempt to end an XML element when none is open");
  // An element with no content closes as "/>"; otherwise the end tag goes on its own line at the
  // element's depth, before the count drops.
  if (FEmpty[FNesting - 1]) {
    FText += "/>";
  } else {
    newLine();
    FText += "</";
    FText += FElemNames[FNesting - 1];
    FText += '>';
  }
  FEmpty[FNesting - 1] = false;
  --FNesting;
}

void TSimpleXMLWriter::writeAttribute(std::string_view sName, std::string_view sValue) {
  if (FNesting <= 0) return;
  FText += ' ';
  FText += sName;
  FText += "=\"";
  FText += sValue;
  FText += '"';
}

// Each line of the text after a new line and extraIndent further blanks; CR LF, LF and CR all
// end a line.
void TSimpleXMLWriter::appendLines(std::string_view text, int extraIndent) {
  size_t pos = 0;
  while (true) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    newLine();
    if (extraIndent > 0) FText.append(static_cast<size_t>(extraIndent), ' ');
    FText += line;
    if (end == std::string_view::npos) break;
    pos = end + 1;
    // CR LF counts as one break, and a break at the very end adds no empty line: "a\r\nb\n" gives
    // two lines.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (pos >= text.size()) break;
  }
}

void TSimpleXMLWriter::writeText(std::string_view sText, bool bDoIndent) {
  closeStartTag();
  if (!bDoIndent || FIndent == -1)
    FText += sText;
  else
    appendLines(sText, FIndent);
}

void TSimpleXMLWriter::writeCDATA(std::string_view sText, bool bDoIndent) {
  closeStartTag();
  std::string body;
  body.reserve(sText.size());
  for (size_t i = 0; i < sText.size(); ++i) {
    // The first section ends after "]]" and a new one starts with ">"; i skips the other two
    // characters.
    if (sText.compare(i, 3, "]]>") == 0) {
      body += "]]]]><![CDATA[>";
      i += 2;
    } else {
      body += sText[i];
    }
  }
  const int blanks = FIndent == -1 ? 0 : FIndent;
  newLine();
  FText.append(static_cast<size_t>(blanks), ' ');
  FText += "<![CDATA[";
  if (bDoIndent && FIndent != -1)
    appendLines(body, 2 * FIndent);
  else
    FText += body;
  newLine();
  FText.append(static_cast<size_t>(blanks), ' ');
  FText += "]]>";
}

const std::string& TSimpleXMLWriter::sXMLText() const {
  if (FNesting > 0) throw XMLWriterError("Attempt to access incomplete XML text");
  return FText;
}

}  // namespace vdn
