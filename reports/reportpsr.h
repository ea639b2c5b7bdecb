// The report file: the layout of a report engine (title, output file, style sheet and each
// section's kind, heading, options, provider settings, fields and header groups) as XML, and
// the reader of its report element. Data are not stored: a loaded layout is bound to
// providers and generated like a new one.
#pragma once

#include <string>
#include <string_view>

#include "core/xmlparser.h"
#include "reports/engine.h"
#include "reports/providerpsr.h"
#include "reports/reportman.h"
#include "reports/sectionpsr.h"

namespace vdn {

class TReportParser : public TXMLParser {
 public:
  // Reads the report element's settings. A text that does not parse leaves the defaults:
  // empty texts, frames off, in-line style on; parseOK() tells.
  explicit TReportParser(std::string_view xml);

  const std::string& ReportName() const { return FReportName; }
  const std::string& ReportFile() const { return FReportFile; }
  const std::string& StyleSheet() const { return FStyleSheet; }
  const std::string& Title() const { return FTitle; }
  bool UseFrames() const { return FUseFrames; }
  bool InlineStyleSheet() const { return FInlineStyleSheet; }

  // The XML text of the next section element under the report element; empty when none.
  std::string firstChildSection();
  std::string nextSiblingSection();
  // The same as nodes of this parser's document.
  XMLNode firstSectionNode();
  XMLNode nextSectionNode();

 private:
  XMLNode FSectionNode;
  std::string FReportName;
  std::string FReportFile;
  std::string FStyleSheet;
  std::string FTitle;
  bool FUseFrames = false;
  bool FInlineStyleSheet = true;
};

// The file text of the engine's layout (UTF-8, CR LF line ends, no declaration).
std::string reportFileText(const TReportEngine& engine);

// Writes the layout to the file, replacing it: the text goes to a temporary file that is
// then renamed into place, so a failed save leaves the old file as it was. Raises
// EReportFileError "Cannot create file \"<path>\"" when it cannot be written.
void saveReport(const TReportEngine& engine, const std::string& filename);
inline void saveReport(const TReportManager& manager, const std::string& filename) {
  saveReport(manager.Report(), filename);
}

// Reads the file and appends its sections to the manager's engine (sections already there
// stay), which also takes the report's name, title, output file and style-sheet settings.
// UTF-8 when the bytes are valid UTF-8, else windows-1252. Raises EReportFileError for a file
// that cannot be opened, "Not a report file: <path> (<parser position and cause>)" for a text
// that is not a report, and a message naming the element, the value and the section for a
// value that cannot be converted; in each case nothing is added and nothing changes.
TReportEngine& loadReport(TReportManager& manager, const std::string& fileName);
// The same from a text; `source` names it in messages.
TReportEngine& loadReportText(TReportManager& manager, std::string_view text,
                              const std::string& source);

}  // namespace vdn
