// The reader of one provider element of a report file: the provider number, period,
// transform and aggregation, and its field and header-group elements one at a time. Also the
// value readers and the escaping that the report file's reader and writer share.
#pragma once

#include <string>
#include <string_view>

#include "core/colours.h"
#include "core/xmlparser.h"
#include "reports/pagefile.h"
#include "reports/providerinfo.h"

namespace vdn {

// A report file that cannot be read or written; the message names the element, the value and
// the file where it can.
class EReportFileError : public EReportError {
 public:
  using EReportError::EReportError;
};

// "&", "<", ">", "\"" and "'" as numeric character references. CR, LF and tab become
// references too, so that the XML reader's white-space rules give them back unchanged.
std::string escapeReportText(std::string_view text);

// "T" or "F".
inline const char* reportBoolText(bool b) { return b ? "T" : "F"; }
// True only for "t" in either case; a missing or other value is false.
bool reportBool(std::string_view text);

// The leading text and character-data children of an element, joined.
std::string reportElementText(XMLNode element);
// A decimal integer (blanks around it allowed); otherwise EReportFileError naming the value
// and `where`, e.g. "attribute \"index\" of element \"field\"".
int reportInteger(std::string_view text, std::string_view where);
// The attribute as a decimal integer; a missing or empty attribute is an error too.
int reportIntegerAttr(XMLNode element, std::string_view attr);
// The attribute as an ordinal below `count`; missing gives `def`, or is an error without one.
int reportOrdinalAttr(XMLNode element, std::string_view attr, int count, int def = -1);
// A colour name or number; otherwise EReportFileError.
TColour reportColour(std::string_view text, std::string_view where);
// "attribute \"a\" of element \"e\"".
std::string attrWhere(XMLNode element, std::string_view attr);

class TProviderParser : public TXMLParser {
 public:
  // Reads the provider element's settings; raises EReportFileError for a value that cannot
  // be converted and for a period date outside the calendar.
  explicit TProviderParser(std::string_view xml);
  explicit TProviderParser(XMLNode providerElement);

  int ID() const { return FID; }
  bool DateTimeSet() const { return FDateTimeSet; }
  // Days from 30 December 1899 at 0:00; 0 without a period.
  double StartTime() const { return FStartTime; }
  double EndTime() const { return FEndTime; }
  TTransform TransformType() const { return FTransformType; }
  TInterval TransformInterval() const { return FTransformInterval; }
  int TransformIntervalCount() const { return FTransformIntervalCount; }
  TInterval Interval() const { return FInterval; }
  int IntervalCount() const { return FIntervalCount; }

  // Fill the field from the next field element; fieldIndex -999 when there is none. Colour
  // automatic and style line when absent; decimal places -1, no units, type code 0 and no
  // expression when those are absent.
  void firstField(TFieldDescr& field);
  void nextField(TFieldDescr& field);
  // The same for header groups; id -999 when there is none.
  void firstGroup(THeaderGroup& group);
  void nextGroup(THeaderGroup& group);

  static constexpr int kNone = -999;

 private:
  void readSettings();
  void readField(XMLNode node, TFieldDescr& field) const;
  void readGroup(XMLNode node, THeaderGroup& group) const;
  double readDate(XMLNode node) const;

  XMLNode FFieldNode;
  XMLNode FGroupNode;
  int FID = 0;
  bool FDateTimeSet = false;
  double FStartTime = 0;
  double FEndTime = 0;
  TTransform FTransformType = TTransform::simple;
  TInterval FTransformInterval = TInterval::years;
  int FTransformIntervalCount = 0;
  TInterval FInterval = TInterval::days;
  int FIntervalCount = 1;
};

}  // namespace vdn
