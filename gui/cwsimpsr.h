// The reader of a simulation document file: the simulation element reader over the root
// "cwsimulation" element, plus the notes, libraries, factor values, report plans and logging
// settings the file holds.
#pragma once

#include "core/compparser.h"
#include "core/modelreg.h"

#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCWSimulationParser : public TSimulationParser {
 public:
  // Raises XMLError for a text that is no XML, and std::invalid_argument naming the element
  // for a logging switch that is no Boolean text or a trace time that is no number.
  explicit TCWSimulationParser(std::string_view xml);

  std::vector<std::string>& getNotes(std::vector<std::string>& notesList) const;
  std::vector<std::string>& getReports(std::vector<std::string>& reportList);
  void getLoggingOptions();
  std::string lastSaved() const;
  TModelList& getModelReferences(TModelList& lookupList) const;
  // The XML text of the first, then the next, component element of the "scenarios" block;
  // empty when there is none.
  std::string firstScenarioComp();
  std::string nextSiblingScenarioComp();

  bool traceOn = false, traceUsesNames = false, fullMsgDetails = false, traceConnections = false,
       traceTimes = false, errorLog = false;
  std::string traceFile, errorFile;
  double traceStart = 0, traceEnd = 0;
  std::string DefaultReport;

 private:
  XMLNode FScenario;
};

// "True"/"False" in any case, or a whole number (0 false); anything else raises
// std::invalid_argument naming what was read.
bool textToBool(const std::string& text, const std::string& what);
// A number written with "." (or ","); anything else raises std::invalid_argument.
double textToDouble(const std::string& text, const std::string& what);
// The general form with up to 15 significant digits, always with ".".
std::string doubleToText(double x);

// A document file's bytes as text: a byte-order mark skipped, UTF-8 when valid, else Windows-1252.
std::string documentTextFromBytes(std::string_view bytes);

}  // namespace vdn
