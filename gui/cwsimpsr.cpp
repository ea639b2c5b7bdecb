/*
 * Reads a simulation document into plain values. Helper functions turn element text into Booleans
 * and numbers, and on bad input they raise std::invalid_argument naming the caller's label. The
 * parser reads each setting from a child of the root element. The constructor reads the version
 * and then calls getLoggingOptions at once, so a malformed logging switch or trace time makes
 * construction fail. getReports and getLoggingOptions store what they read in public fields.
 * firstScenarioComp and nextSiblingScenarioComp share FScenario as a cursor over the scenarios
 * block and pass each found node to setCurrent, so firstScenarioComp has to run before the first
 * nextSiblingScenarioComp.
 */
#include "gui/cwsimpsr.h"

#include "core/codepage.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vdn {

bool textToBool(const std::string& text, const std::string& what) {
  // The text is trimmed and lower-cased first, so " TRUE " and "False" both match. Failing that, a
  // whole number is read: "2" gives true and "0" gives false.
  const std::string t = asciiLowerCase(blanksTrimmed(text));
  if (t == "true") return true;
  if (t == "false") return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars has to consume the whole text. "1x" stops at 'x' and an empty text is rejected, so
  // both reach the throw. A number too large for long long also fails, with result_out_of_range.
  if (!t.empty() && ec == std::errc() && p == t.data() + t.size()) return v != 0;
  // The message quotes the text as given, before trimming.
  throw std::invalid_argument("'" + text + "' is not a valid boolean value (" + what + ")");
}

double textToDouble(const std::string& text, const std::string& what) {
  std::string t = blanksTrimmed(text);
  // Files written where the decimal separator is a comma are read too.
  std::replace(t.begin(), t.end(), ',', '.');
  double v = 0;
  // After the comma swap, "1,5" reads as 1.5. "1,000.5" becomes "1.000.5", and parsing stops at
  // the second point, so the text is rejected.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The finite check rejects "inf" and "nan", which from_chars would otherwise accept.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
    throw std::invalid_argument("'" + text + "' is not a valid floating point value (" + what +
                                ")");
  return v;
}

std::string doubleToText(double x) {
  char buf[64];
  // This uses the general form with 15 significant digits, so 0.1 gives "0.1" and 1e20 gives
  // "1e+20". to_chars ignores the locale, so the decimal point is always '.'.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  // The result is "0" only if to_chars reports an error.
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string documentTextFromBytes(std::string_view bytes) {
  // These three bytes are the UTF-8 byte-order mark. A text shorter than three bytes compares
  // unequal and is passed on unchanged.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return textFromBytes(bytes, true);
}

TCWSimulationParser::TCWSimulationParser(std::string_view xml) : TSimulationParser(xml) {
  // DefaultReport stays empty until getReports finds a report block.
  DefaultReport.clear();
  XMLNode cws = rootNode().child("cwsversion");
  // Without a cwsversion element, FVersion is left untouched.
  if (cws) FVersion = getText(cws);
  getLoggingOptions();
}

// Appends the text of each line element to the caller's list, without clearing what the list
// already holds.
std::vector<std::string>& TCWSimulationParser::getNotes(std::vector<std::string>& notesList) const {
  XMLNode notes = rootNode().child("notes");
  for (XMLNode l = notes.child("line"); l; l = l.next_sibling("line"))
    notesList.push_back(getText(l));
  return notesList;
}

// Also sets DefaultReport from the defaultreport child. Without a report block, both the list and
// DefaultReport are left as they were.
std::vector<std::string>& TCWSimulationParser::getReports(std::vector<std::string>& reportList) {
  XMLNode rep = rootNode().child("report");
  if (!rep) return reportList;
  DefaultReport = getText(rep.child("defaultreport"));
  for (XMLNode n = rep.child("node"); n; n = n.next_sibling("node"))
    reportList.push_back(getNodeCode(n));
  return reportList;
}

void TCWSimulationParser::getLoggingOptions() {
  XMLNode session = rootNode().child("session");
  if (!session) return;
  if (XMLNode trace = session.child("trace")) {
    // Each setting is read only when its element or attribute is present; an absent one keeps the
    // default declared in the class.
    if (trace.attribute("on")) traceOn = textToBool(getAttrValue(trace, "on"), "the trace switch");
    if (XMLNode n = trace.child("file")) traceFile = getText(n);
    if (XMLNode n = trace.child("start")) traceStart = textToDouble(getText(n), "the trace start");
    if (XMLNode n = trace.child("end")) traceEnd = textToDouble(getText(n), "the trace end");
    if (XMLNode n = trace.child("names"))
      traceUsesNames = textToBool(getText(n), "the trace names switch");
    if (XMLNode n = trace.child("msgdetail"))
      fullMsgDetails = textToBool(getText(n), "the message details switch");
    if (XMLNode n = trace.child("connect"))
      traceConnections = textToBool(getText(n), "the trace connections switch");
    if (XMLNode n = trace.child("times"))
      traceTimes = textToBool(getText(n), "the trace times switch");
  }
  if (XMLNode errors = session.child("errors")) {
    if (errors.attribute("on"))
      errorLog = textToBool(getAttrValue(errors, "on"), "the error log switch");
    if (XMLNode n = errors.child("file")) errorFile = getText(n);
  }
}

std::string TCWSimulationParser::lastSaved() const {
  XMLNode n = rootNode().child("lastsaved");
  return n ? getText(n) : std::string();
}

// Builds one TModelInfo per module element from the text of its children. The caller's list takes
// ownership of each one through the moved unique_ptr.
TModelList& TCWSimulationParser::getModelReferences(TModelList& lookupList) const {
  XMLNode bin = rootNode().child("binaries");
  for (XMLNode m = bin.child("module"); m; m = m.next_sibling("module")) {
    auto info = std::make_unique<TModelInfo>();
    info->Path = getText(m.child("file"));
    info->Version = getText(m.child("version"));
    info->Name = getText(m.child("class"));
    info->Author = getText(m.child("author"));
    info->Context = getText(m.child("contextfile"));
    lookupList.push_back(std::move(info));
  }
  return lookupList;
}

std::string TCWSimulationParser::firstScenarioComp() {
  // The cursor is reset first, so a scenarios block with no component element leaves it null, and
  // setCurrent then receives a null node.
  FScenario = XMLNode();
  for (XMLNode n = rootNode().child("scenarios").first_child(); n; n = n.next_sibling()) {
    // Children that isCompElement rejects are skipped.
    if (isCompElement(n)) {
      FScenario = n;
      break;
    }
  }
  setCurrent(FScenario);
  return FScenario ? getNodeCode(FScenario) : std::string();
}

std::string TCWSimulationParser::nextSiblingScenarioComp() {
  // Continues from the last element found. Once the cursor is null (after the last component, or
  // before any call to firstScenarioComp), it stays null and every later call returns empty text.
  XMLNode n = FScenario ? FScenario.next_sibling() : XMLNode();
  while (n && !isCompElement(n)) n = n.next_sibling();
  FScenario = n;
  setCurrent(FScenario);
  return FScenario ? getNodeCode(FScenario) : std::string();
}

}  // namespace vdn
