// Reading and writing a tree of parameter sets as XML. A reader either replaces a set's
// children or merges into them (sets matched by name, values pushed down to what lies below);
// the writer gives in each set only the values that differ from its parent.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "farmsystem/params/woldparam.h"

namespace vdn {

// The default trees compiled into the program, by resource name ("PASTURE_PARAM_GLB",
// "RUMINANT_PARAM_GLB"); empty for a name that is not there.
std::string_view embeddedParamResource(std::string_view resID);

class TParameterXMLFactory {
 public:
  // Text that is not well-formed XML, or any value that does not fit, raises TParamError and
  // leaves Params as it was: the text is read into a scratch tree that replaces Params' content
  // only when the whole text has been read.
  void readFromXML(std::string_view sText, TParameterSet& Params, bool bModify) const;
  // 8-bit text: UTF-8 as it is, anything else taken as Windows code page 1252.
  void readFromStream(std::istream& stream, TParameterSet& Params, bool bModify) const;
  // Raises "Parameter resource <id> not found" for an unknown name.
  void readFromResource(const std::string& sResID, TParameterSet& Params, bool bModify) const;
  // Any failure: "Cannot load parameter data from "<file>" \r\r<reason>".
  void readFromFile(const std::string& sFileName, TParameterSet& Params, bool bModify) const;
  // The embedded tree, then the override file named in the registry, then the default locale.
  void readDefaults(const std::string& sPrmID, TParameterSet& Params) const;

  std::string sParamXML(const TParameterSet& Params) const;
};

// The program's one factory.
const TParameterXMLFactory& ParamXMLFactory();

}  // namespace vdn
