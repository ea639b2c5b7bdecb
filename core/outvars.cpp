/*
 * Builds the records of outputs databases from output components. `TOutVar` splits a stored
 * variable's full name once, at construction. `TDBOutInfo` reads each setting through
 * `outputSetting`, which tries the property, then the init value, and finally the raw init data of
 * a bare script, parsed by `scriptInit`.
 */
#include "core/outvars.h"

#include "core/dxlcomp.h"
#include "core/initvalue.h"
#include "core/sdmlvalue.h"
#include "core/stdstrng.h"
#include "core/vtcontainerrules.h"

namespace vdn {

TOutVar::TOutVar(TDBOutInfo* owner, std::string units, int typeCode, int decplaces, int parent,
                 int index, int id, std::string name)
    : FName(std::move(name)),
      FID(id),
      FAttrIndex(index),
      FParent(parent),
      FDecplaces(decplaces),
      FUnits(std::move(units)),
      FTypeCode(typeCode),
      FOwnerComp(owner) {
  // Example: "soil.water[2]" gives component "soil", variable "water[2]", short "[2]".
  // "farm.crop:yield" gives variable "crop:yield", short "yield".
  FVarName = FName;
  std::size_t dot = FName.rfind('.');
  if (dot != std::string::npos) {
    FVarName = FName.substr(dot + 1);
    FCompName = FName.substr(0, dot);
  }
  std::size_t cut = FVarName.find_last_of("[:");
  if (cut == std::string::npos)
    FShortName = FVarName;
  else if (FVarName[cut] == '[')
    FShortName = FVarName.substr(cut);
  else
    FShortName = FVarName.substr(cut + 1);
}

namespace {
// The init value `name` of the init data as the document holds it: a document read without the
// library's description (a bare SDML script) has its init data only as text.
std::unique_ptr<TSDMLValue> scriptInit(const TDXLComponent& comp, const std::string& name) {
  std::string text = comp.InitText();
  if (text.empty()) return nullptr;
  // A bare script's init data is kept whole, in its CDATA wrapping.
  const std::size_t open = text.find("<![CDATA[");
  // The text between the first "<![CDATA[" (9 characters) and the last "]]>" is parsed; without
  // that wrapping, the whole text is parsed.
  const std::size_t close = open == std::string::npos ? open : text.rfind("]]>");
  if (close != std::string::npos && close > open) text = text.substr(open + 9, close - open - 9);
  try {
    TInitParser parser(text);
    for (int i = 1; i <= parser.initCount(); ++i) {
      auto v = std::make_unique<TSDMLValue>(parser.initText(i), "");
      // Names compare in ASCII lower case; the first match is returned. A parse failure counts as
      // no value.
      if (asciiLowerCase(v->name()) == asciiLowerCase(name)) return v;
    }
  } catch (const std::exception&) {
  }
  return nullptr;
}
}  // namespace

std::string outputSetting(const TDXLComponent& comp, const char* name) {
  TTypedValue* p = comp.getPropertyByName(name);
  if (!p) p = comp.getInitByName(name);
  // A found value that is not a scalar yields "" without looking at the script.
  if (p) return p->isScalar() ? valueText(p) : std::string();
  const std::unique_ptr<TSDMLValue> v = scriptInit(comp, name);
  return v && v->isScalar() ? valueText(v.get()) : std::string();
}

TDBOutInfo::TDBOutInfo(const TDXLComponent& outputComp)
    : FCompName(outputComp.Name()),
      FDBName(outputSetting(outputComp, "dbname")),
      FHostname(outputSetting(outputComp, "hostname")),
      FUser(outputSetting(outputComp, "username")),
      FPassword(outputSetting(outputComp, "password")),
      FTitle(outputSetting(outputComp, "title")),
      FKind(asciiLowerCase(outputSetting(outputComp, "kind"))) {
  // Here the init value comes before the property. A value from the script lives only until the
  // constructor ends, so it is copied into the owned `FOutputs`.
  TTypedValue* outputs = outputComp.getInitByName("outputs");
  if (!outputs) outputs = outputComp.getPropertyByName("outputs");
  std::unique_ptr<TSDMLValue> script;
  if (!outputs && (script = scriptInit(outputComp, "outputs"))) outputs = script.get();
  if (outputs) FOutputs = std::make_unique<TInitValue>(*outputs);
}

TDBOutInfo::~TDBOutInfo() = default;

}  // namespace vdn
