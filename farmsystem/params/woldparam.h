// The generic parameter set: a tree of named sets that all declare the same typed parameters.
// A child starts as a copy of its parent, so groups refine the values of the root and the
// leaves are the usable entries. Descendants keep the values in fields of their own and map
// tags ("k-v-12", "c-srs-male") to them through the virtual getters and setters.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/typeval.h"

namespace vdn {

using TStringArray = std::vector<std::string>;

// Raised for names, undefined values and texts that do not fit a parameter.
class TParamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TTranslation {
  std::string sLang;
  std::string sText;
};

// One node of the tree of names a definition string expands to ("k-v-1:25" gives k-, k-v-,
// k-v-1 ... k-v-25). Inner names end in "-"; scalars do not.
class TParameterDefinition {
 public:
  TParameterDefinition(const TStringArray& defnStrings, TBaseType aType, int iOffset);
  TParameterDefinition(const TParameterDefinition& source);
  TParameterDefinition& operator=(const TParameterDefinition&) = delete;

  const std::string& sFullName() const { return FName; }
  const std::string& sPartName() const { return FNamePart; }
  TBaseType paramType() const { return FType; }
  int iCount() const { return static_cast<int>(FItems.size()); }
  int iParamCount() const { return FParamCount; }
  bool bIsScalar() const { return FItems.empty(); }
  int iDimension() const;
  // The full name of a scalar split at "-" (empty for an inner node).
  const TStringArray& tags() const;
  // Raises on an index outside 0..iCount()-1.
  TParameterDefinition* item(int idx) const;

  // The idx-th scalar below this node, depth first; nullptr outside 0..iParamCount()-1.
  TParameterDefinition* getParam(int idx) const;
  TParameterDefinition* findParam(const TStringArray& sParam, int iOffset) const;
  bool bParamDefined(const TStringArray& sParam) const;
  bool bValueDefined() const;
  void setDefined(bool bValue);
  void setDefined(const TParameterDefinition& source);

 private:
  std::string FName;
  std::string FNamePart;
  TBaseType FType;
  // Held by value: a copy is one allocation per inner node, and the items never move once built.
  std::vector<TParameterDefinition> FItems;
  std::shared_ptr<const TStringArray> FTags;  // scalars only; shared by copies
  int FParamCount = 1;
  bool FDefined = false;
};

class TParameterSet {
 public:
  // A root without values; concrete classes call initialise() at the end of their constructor.
  TParameterSet();
  explicit TParameterSet(TParameterSet* aParent);
  virtual ~TParameterSet();
  TParameterSet(const TParameterSet&) = delete;
  TParameterSet& operator=(const TParameterSet&) = delete;

  // Copies names, locales and translations from srcSet and, with bCopyData, its values
  // (undefined where srcSet has none or srcSet is nullptr), then derives.
  virtual void copyParams(const TParameterSet* srcSet, bool bCopyData);
  // A new set of the same class whose parent is this set, starting as a copy of it.
  virtual std::unique_ptr<TParameterSet> makeChild();
  // A new empty root of the same class (the scratch tree a reader fills before it commits).
  virtual std::unique_ptr<TParameterSet> makeRoot() const;
  virtual void deriveParams() {}

  // Copies values, then makes the children match srcSet's in number and content.
  void CopyAll(const TParameterSet& srcSet);
  // As CopyAll, but takes source's children instead of copying them (source is left without
  // children); a source of another class is copied.
  void takeTree(TParameterSet& source);

  const std::string& sVersion() const { return FVersion; }
  void setVersion(const std::string& v) { FVersion = v; }
  const std::string& sName() const { return FName; }
  void setName(const std::string& s) { FName = s; }
  const std::string& sEnglishName() const { return FEnglishName; }
  void setEnglishName(const std::string& s) { FEnglishName = s; }
  TParameterSet* Parent() const { return FParent; }
  const std::string& FileSource() const { return FFileSource; }
  void setFileSource(const std::string& s) { FFileSource = s; }

  int iTranslationCount() const { return static_cast<int>(FTranslations.size()); }
  void addTranslation(const std::string& lang, const std::string& text);
  const TTranslation& getTranslation(int idx) const;
  void deleteTranslation(int idx);

  int iLocaleCount() const { return static_cast<int>(FLocales.size()); }
  const std::string& getLocale(int idx) const;
  void addLocale(const std::string& sLocale);
  std::string getLocaleText() const;
  void setLocaleText(const std::string& sText);
  bool bInLocale(const std::string& sLocale) const;
  const std::string& sCurrLocale() const { return FCurrLocale; }
  // Sets the current locale of every set of the tree, from the root down.
  void setCurrLocale(const std::string& sLocale);

  int iChildCount() const { return static_cast<int>(FChildren.size()); }
  // Raises on an index outside 0..iChildCount()-1.
  TParameterSet* getChild(int idx) const;
  TParameterSet* getChild(const std::string& sChild) const;
  TParameterSet* addChild();
  void deleteChild(int idx);
  bool bRootNode() const { return FParent == nullptr; }
  bool bLeafNode() const { return FParent != nullptr && FChildren.empty(); }
  int iNodeCount() const;
  // Depth first, parents before children; getNode(0) is this set.
  TParameterSet* getNode(int iNode);
  TParameterSet* getNode(const std::string& sNode);
  int iLeafCount(bool bUseLocale) const;
  TParameterSet* getLeaf(int iLeaf, bool bUseLocale);

  int iDefinitionCount() const { return static_cast<int>(FDefinitions.size()); }
  // Raises on an index outside 0..iDefinitionCount()-1.
  TParameterDefinition* getDefinition(int idx) const;
  // An array tag ends in "-" and must name an inner node; any other must name a scalar.
  TParameterDefinition* getDefinition(const std::string& sTag) const;
  TParameterDefinition* getDefinition(const TStringArray& sTags) const;
  int iParamCount() const;
  TParameterDefinition* getParam(int idx) const;

  float fParam(const std::string& sTag) const;
  int iParam(const std::string& sTag) const;
  bool bParam(const std::string& sTag) const;
  std::string sParam(const std::string& sTag) const;
  void setParam(const std::string& sTag, float value);
  void setParam(const std::string& sTag, double value) {
    setParam(sTag, static_cast<float>(value));
  }
  void setParam(const std::string& sTag, int value);
  void setParam(const std::string& sTag, bool value);
  // Parsed by the declared type.
  void setParam(const std::string& sTag, const std::string& sValue);
  void setParam(const std::string& sTag, const char* sValue) {
    setParam(sTag, std::string(sValue));
  }
  // One of this set's own scalars, as sParam gives it, without looking its tag up.
  std::string sParamOf(const TParameterDefinition& scalar) const;
  // Whether this set's scalar holds the value of other's (reals compared as Singles).
  bool bSameValue(const TParameterDefinition& scalar, const TParameterSet& other,
                  const TParameterDefinition& otherScalar) const;
  void setUndefined(const std::string& sTag);
  bool bIsDefined(const std::string& sTag) const;
  bool bIsComplete() const;

  // Display names of the whole tree in the current language.
  void localiseNames();

 protected:
  // The part of construction that needs the descendant's overrides: declares the parameters,
  // copies srcSet (names and values) and takes the version of the parent or of srcSet.
  void initialise(const TParameterSet* srcSet);
  virtual void defineEntries() {}
  void defineParameters(const std::string& sDefinition, TBaseType aType);

  virtual float getRealParam(const TStringArray&) const { return 0.0f; }
  virtual int getIntParam(const TStringArray&) const { return 0; }
  virtual bool getBoolParam(const TStringArray&) const { return false; }
  virtual std::string getTextParam(const TStringArray&) const { return {}; }
  virtual void setRealParam(const TStringArray&, float) {}
  virtual void setIntParam(const TStringArray&, int) {}
  virtual void setBoolParam(const TStringArray&, bool) {}
  virtual void setTextParam(const TStringArray&, const std::string&) {}

  // The names, locales and translations part of copyParams.
  void copyNames(const TParameterSet& srcSet);
  // Copies the defined flags of every definition from srcSet.
  void copyDefinedFlags(const TParameterSet& srcSet);

 private:
  TParameterDefinition* requireScalar(const std::string& sTag, TStringArray& tags) const;
  TParameterSet* leafAt(int& iLeaf, bool bUseLocale, const std::string& sLocale);
  int leafCount(bool bUseLocale, const std::string& sLocale) const;

  std::string FVersion;
  std::string FName;
  std::string FEnglishName;
  std::vector<std::string> FLocales;
  std::vector<TTranslation> FTranslations;
  TParameterSet* FParent = nullptr;
  std::vector<std::unique_ptr<TParameterSet>> FChildren;
  std::vector<std::unique_ptr<TParameterDefinition>> FDefinitions;
  std::vector<TParameterDefinition*> FScalars;  // every scalar of FDefinitions, in order
  std::string FCurrLocale;
  std::string FFileSource;
};

// Lower-cases the text and cuts it at every separator; "" gives no parts.
TStringArray splitTag(std::string_view text, char separator = '-');
// tags[index] as a decimal integer; raises "Invalid parameter name <tag>" when it is not one.
int iTagPart(const TStringArray& tags, int index);
// Seven significant digits with "." ("40.0", "0.001234", "1234567"); scientific below 1e-6.
std::string formatParamReal(float value);
// The "locale" value of the parameters key in the registry, lower-cased; "au" when absent.
std::string defaultParamLocale();
bool bLocaleInList(const std::string& sLocale, const std::string& sList);
// The language of LANG (ll[_CC][.enc][@mod]); "C", "POSIX" and anything unreadable give "en".
std::string paramLanguage();

// The registry key of the parameter overrides.
inline constexpr const char* PARAM_REG_KEY = "\\Software\\Halvo\\Common\\Parameters";

}  // namespace vdn
