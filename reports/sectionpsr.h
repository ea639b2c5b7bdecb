// The reader of one section element of a report file: name, kind, heading and description,
// the settings of its kind (table, chart or text) and its provider elements one at a time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/xmlparser.h"

namespace vdn {

class TSectionParser : public TXMLParser {
 public:
  // Reads the section element; the settings of its kind only. Raises EReportFileError for a
  // number that cannot be read.
  explicit TSectionParser(std::string_view xml);
  explicit TSectionParser(XMLNode sectionElement);

  const std::string& Name() const { return FName; }
  const std::string& Heading() const { return FHeading; }
  const std::string& Descr() const { return FDescr; }
  bool CentreHeading() const { return FCentreHeading; }
  bool Selected() const { return FSelected; }
  // "TABLE", "CHART", "TEXT", or anything else for a section the file does not describe.
  const std::string& SectionType() const { return FSectionType; }
  int FixedColumns() const { return FFixedColumns; }
  const std::string& DateFormat() const { return FDateFormat; }
  bool ShowHours() const { return FShowHours; }
  const std::string& ChartPath() const { return FChartPath; }
  bool Centred() const { return FCentred; }
  const std::string& ChartTitle() const { return FChartTitle; }
  const std::string& ChartName() const { return FChartName; }
  int ChartHeight() const { return FChartHeight; }
  int ChartWidth() const { return FChartWidth; }
  // The chart had a title element (its title and centring were read).
  bool HasChartTitle() const { return FHasChartTitle; }

  std::string prefixHTML;
  std::string postfixHTML;

  // The labelled values of a text section as "label=value" lines.
  std::vector<std::string> getTextValues() const;
  // The same as pairs, so that a label holding "=" stays whole.
  const std::vector<std::pair<std::string, std::string>>& textValues() const { return FTextValues; }

  // The XML text of the next provider element; empty when there is none.
  std::string firstProvider();
  std::string nextProvider();
  // The same as nodes of this parser's document (none when there is none).
  XMLNode firstProviderNode();
  XMLNode nextProviderNode();

 private:
  void readSection();
  void readDate(XMLNode top);

  XMLNode FProviderNode;
  std::string FName;
  std::string FHeading;
  std::string FDescr;
  bool FCentreHeading = false;
  bool FSelected = false;
  std::string FSectionType;
  int FFixedColumns = 0;
  std::string FDateFormat;
  bool FShowHours = false;
  std::string FChartPath;
  bool FCentred = false;
  bool FHasChartTitle = false;
  std::string FChartTitle;
  std::string FChartName;
  int FChartHeight = 0;
  int FChartWidth = 0;
  std::vector<std::pair<std::string, std::string>> FTextValues;
};

}  // namespace vdn
