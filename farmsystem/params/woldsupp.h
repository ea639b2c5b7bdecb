// Supplementary feeds: one feed with its names and nutritive attributes, rations of feeds with
// amounts and costs that mix into one feed, and the catalogue of standard feeds read from a
// supplement table (the embedded default, or a file named in the registry).
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "farmsystem/params/woldparam.h"

namespace vdn {

enum TSuppAttribute : int {
  spaDMP = 0,
  spaDMD,
  spaMEDM,
  spaEE,
  spaCP,
  spaDG,
  spaADIP,
  spaPH,
  spaSU,
  spaAA,
  spaMaxP,
};
inline constexpr int SUPP_ATTRIBUTE_COUNT = 11;

// A set of attributes; bit n is the attribute of ordinal n.
class TSuppAttributes {
 public:
  TSuppAttributes() = default;
  TSuppAttributes(std::initializer_list<TSuppAttribute> list) {
    for (TSuppAttribute a : list) FBits |= 1u << a;
  }
  bool contains(TSuppAttribute a) const { return (FBits >> a) & 1u; }
  void include(TSuppAttribute a) { FBits |= 1u << a; }

 private:
  unsigned FBits = 0;
};

enum TRationChoice : int { rcStandard = 0, rcOnlyStored, rcIncStored };

using TranslateArray = std::vector<TTranslation>;

// Failures of the supplement table and stream readers; the message is the system's text.
class TSupplementError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The missing value: a value that cannot be found.
inline constexpr double MISSING_VALUE = -3.33333E33;

class TSupplement {
 public:
  // A copy of the first supplement of the global library (without translations); empty, false
  // and 0 when that library has none.
  TSupplement();
  explicit TSupplement(const TSupplement* srcSupp);
  // A supplement described by a text: a library name, or a name and assignments such as
  // "DM_PC 85 %", "CP 12 %", "DG 70 %", "DMD 65 %", "ME2DM 10 MJ".
  static std::unique_ptr<TSupplement> CreateText(const std::string& suppText);

  std::string sName;
  bool bRoughage = false;
  float DM_Propn = 0.0f;
  float DM_Digestibility = 0.0f;
  float ME_2_DM = 0.0f;
  float EtherExtract = 0.0f;
  float CrudeProt = 0.0f;
  float DgProt = 0.0f;
  float ADIP_2_CP = 0.0f;
  float Phosphorus = 0.0f;
  float Sulphur = 0.0f;
  float AshAlkalinity = 0.0f;
  float MaxPassage = 0.0f;
  // The locales of the table row the supplement came from ("au;cn"); empty for every locale.
  std::string sLocales;

  // Copies name, roughage flag, attributes, locales and translations; nullptr changes nothing.
  void Assign(const TSupplement* srcSupp);
  // Propn1 (as fed) of Supp1 with the rest of Supp2; Supp2 may be this supplement.
  void Mix(const TSupplement& Supp1, const TSupplement& Supp2, float Propn1);
  // Amount-weighted mixture; the arrays must be of equal length.
  void MixMany(const std::vector<const TSupplement*>& Supps, const std::vector<float>& Amounts);
  // Takes the values of the library supplement whose name the own name begins with.
  void DefaultFromName();

  float DefaultDMD() const;
  float DefaultME2DM() const;
  float DefaultADIP_2_CP() const;
  float DefaultPhosphorus() const;
  float DefaultSulphur() const;

  bool isSameAs(const TSupplement& otherSupp) const;

  // iVersion 6 and later: the current form; below 6 the old fixed-field form.
  void ReadFromStream(std::istream& stream, int iVersion);
  void WriteToStream(std::ostream& stream) const;

  void addTranslation(const std::string& lang, const std::string& text);
  const TranslateArray& Translations() const { return FTranslations; }
  void clearNames();
  std::string localName() const;
  void setLocalName(const std::string& text);

  // 0 outside the enumeration; writes outside it are ignored.
  float SuppAttr(int attr) const;
  void setSuppAttr(int attr, float value);

 private:
  void ParseText(std::string text, bool fromName);
  TranslateArray FTranslations;
};

class TSupplementRation {
 public:
  TSupplementRation() = default;
  virtual ~TSupplementRation() = default;
  TSupplementRation(const TSupplementRation&) = delete;
  TSupplementRation& operator=(const TSupplementRation&) = delete;

  int Count() const { return static_cast<int>(FSuppts.size()); }
  // Indices 0..Count()-1; std::out_of_range outside.
  TSupplement& Suppt(int i) const;
  // i = Count() appends a copy with amount 0 and cost 0; otherwise entry i is assigned.
  void setSuppt(int i, const TSupplement& supp);
  float SuppAmount(int i) const;
  void setSuppAmount(int i, float amount);
  float SuppCost(int i) const;
  void setSuppCost(int i, float cost);
  float SuppPropn(int i) const;
  float fTotalAmount() const { return FTotalAmt; }
  void setTotalAmount(float total);

  void Add(std::unique_ptr<TSupplement> supp, float fAmount = 0.0f, float fCost = 0.0f);
  // Idx in 0..Count(); the ration takes ownership.
  void Insert(int idx, std::unique_ptr<TSupplement> supp, float fAmount = 0.0f, float fCost = 0.0f);
  void Delete(int idx);
  void Clear();
  int IndexOf(const std::string& sName, bool bCheckTrans = false) const;
  int IndexOfLocalName(const std::string& sName) const;
  void Assign(const TSupplementRation& srcRation);
  void AverageSuppt(TSupplement& aveSupp) const;
  float AverageCost() const;
  void RescaleRation(const TSupplement& scaleToSupp, TSuppAttributes attrs);

  void ReadFromStream(std::istream& stream, int iVersion);
  void WriteToStream(std::ostream& stream) const;

  TRationChoice RationChoice = rcStandard;
  bool SourceFromStore = false;

 private:
  void recomputeTotal();
  void checkIndex(int i) const;
  std::vector<std::unique_ptr<TSupplement>> FSuppts;
  std::vector<float> FAmounts;
  std::vector<float> FCosts;
  float FTotalAmt = 0.0f;
};

class TSupplementLibrary : public TSupplementRation {
 public:
  using TSupplementRation::Add;
  using TSupplementRation::Insert;
  // A copy of the global-library supplement of that name, or a default one.
  void Add(const std::string& sName, float fAmount = 0.0f, float fCost = 0.0f);
  void Insert(int idx, const std::string& sName, float fAmount = 0.0f, float fCost = 0.0f);
  void PopulateDefaults();
  void RevertToDefault(int idx);
  // Appends copies of srcLibrary's supplements; with copyNames only those it names (any case).
  void CopyFrom(const TSupplementRation& srcLibrary,
                const std::vector<std::string>* copyNames = nullptr);

  // Rows of a supplement table (UTF-8 lines); rows for other locales are left out ("#all#"
  // keeps every row).
  void ReadFromStrings(const std::string& sLocale, const std::vector<std::string>& lines);
  std::vector<std::string> WriteToStrings(const std::string& sLocale) const;
  bool ReadFromRegistryFile(const std::string& sLocale);
  void WriteToRegistryFile(const std::string& sLocale) const;
  void ReadFromResource(const std::string& sLocale);
  // Reads a table file (byte-order mark honoured, otherwise CP1252).
  void ReadFromFile(const std::string& fileName, const std::string& sLocale);
  // The table as a file's bytes: CP1252, CR LF line ends.
  std::string tableFileBytes() const;
};

// The lines of a supplement table file's bytes: a byte-order mark decides the encoding,
// otherwise CP1252; CR LF or LF line ends.
std::vector<std::string> supplementTableLines(std::string_view bytes);

// The global library, created and filled on the first call. A failing override table passes
// its message to that first caller; the library then holds the embedded table.
TSupplementLibrary& globalSupplementLibrary();

}  // namespace vdn
