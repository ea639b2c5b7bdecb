// The outputs databases as output components describe them, and the variables they hold.
#pragma once

#include <memory>
#include <string>

namespace vdn {

class TDXLComponent;
class TInitValue;
class TDBOutInfo;

// One variable stored in an outputs database. Its name "comp.var" splits at the last dot; the
// short name is what follows the last "[" (kept) or ":" (dropped) of the variable's name.
class TOutVar {
 public:
  TOutVar(TDBOutInfo* owner, std::string units, int typeCode, int decplaces, int parent, int index,
          int id, std::string name);
  const std::string& Name() const { return FName; }
  int ID() const { return FID; }
  int AttrIndex() const { return FAttrIndex; }
  int Parent() const { return FParent; }
  int Decplaces() const { return FDecplaces; }
  const std::string& Units() const { return FUnits; }
  int TypeCode() const { return FTypeCode; }
  TDBOutInfo* OwnerComp() const { return FOwnerComp; }
  const std::string& CompName() const { return FCompName; }
  const std::string& VarName() const { return FVarName; }
  const std::string& ShortName() const { return FShortName; }

 private:
  std::string FName;
  int FID, FAttrIndex, FParent, FDecplaces;
  std::string FUnits;
  int FTypeCode;
  TDBOutInfo* FOwnerComp;
  std::string FCompName, FVarName, FShortName;
};

// One outputs database as an output component describes it. The password is kept only to
// open the database: never shown, logged or copied into captions.
class TDBOutInfo {
 public:
  explicit TDBOutInfo(const TDXLComponent& outputComp);
  ~TDBOutInfo();
  const std::string& Name() const { return FCompName; }
  const std::string& DBName() const { return FDBName; }
  // The database as a run of the document wrote it (a bare name placed beside the document).
  void setDBName(const std::string& name) { FDBName = name; }
  const std::string& Hostname() const { return FHostname; }
  const std::string& Username() const { return FUser; }
  const std::string& Password() const { return FPassword; }
  const std::string& Title() const { return FTitle; }
  const std::string& Kind() const { return FKind; }
  const TInitValue* Outputs() const { return FOutputs.get(); }
  int RunID() const { return FRunID; }
  void setRunID(int id) { FRunID = id; }
  const std::string& RunDescr() const { return FRunDescr; }
  void setRunDescr(const std::string& d) { FRunDescr = d; }

 private:
  std::string FCompName, FDBName, FHostname, FUser, FPassword, FTitle, FKind;
  std::unique_ptr<TInitValue> FOutputs;
  int FRunID = 1;
  std::string FRunDescr;
};

// A setting of an output component ("dbname", "kind", ...): its property, its init value, or
// the value in its init data when the document was read without the library's description.
// Empty when it has none or it is not a scalar.
std::string outputSetting(const TDXLComponent& outputComp, const char* name);

}  // namespace vdn
