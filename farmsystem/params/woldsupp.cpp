/*
 * Holds feed supplements, rations of them and the supplement library, with their text, table and
 * binary forms. A TSupplement holds a name, a roughage flag and numeric attributes reached by
 * index through SuppAttr and setSuppAttr; mixing, rescaling and the table reader and writer all go
 * through these. A TSupplementRation keeps its supplements with parallel amount and cost lists and
 * a total of the amounts, updated after each change. TSupplementLibrary adds the lookup of
 * defaults by name and a fixed-column table form. One global library, filled on first use from a
 * registry-named table file or else the embedded table, gives the values new supplements start
 * from and the names ParseText matches.
 */
#include "farmsystem/params/woldsupp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "core/textformat.h"
#include "farmsystem/params/woldprmread.h"
#include "core/os/registry/registry.h"

namespace vdn {

namespace {

// The table's header after the bar, which must match exactly; rows hold the same values in the
// same order: the roughage flag, then eleven numbers, then the locales.
constexpr const char* TABLE_COLUMNS =
    "R    DM    DMD    M/D     EE     CP     dg    ADIP     P        S       AA    MaxP Locales";
constexpr const char* READ_ERROR = "Error reading supplement library - ";
// A table file over 16 MiB is refused while it is being read.
constexpr std::size_t MAX_TABLE_FILE = std::size_t(16) << 20;
// The binary name length is one byte, so a longer name is cut to 255 bytes.
constexpr std::size_t MAX_STREAM_NAME = 255;
constexpr std::size_t OLD_NAME_FIELD = 16;
// The table reader takes at most this many characters after the bar in a row; the writer leaves
// out translations that would go past it.
constexpr std::size_t MAX_ROW_REST = 255;

// A language code the token reader gives back whole.
bool isPlainCode(const std::string& code) {
  // The writer uses this to skip translations whose language code holds anything but letters,
  // digits or underscores.
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Decodes UTF-8 to code points, so the table's column positions count characters rather than
// bytes. The lead byte gives the length: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = U+00E9.
std::u32string toU32(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c0 = static_cast<unsigned char>(s[i]);
    std::size_t len = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 1;
    char32_t c = len == 4 ? (c0 & 0x07) : len == 3 ? (c0 & 0x0F) : len == 2 ? (c0 & 0x1F) : c0;
    if (len > 1 && i + len <= s.size()) {
      for (std::size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    } else if (len > 1 || c0 >= 0x80) {
      // A sequence cut off by the end of the text, or a stray byte of 0x80 to 0xBF, becomes U+FFFD
      // and takes one byte.
      len = 1;
      c = 0xFFFD;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string fromU32(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

// ---- little-endian stream fields ----

void readBytes(std::istream& in, char* buf, std::size_t n) {
  // A short read throws, so a truncated stream never leaves a field half-filled without notice.
  if (n == 0) return;
  in.read(buf, static_cast<std::streamsize>(n));
  if (static_cast<std::size_t>(in.gcount()) != n)
    throw TSupplementError("supplement stream truncated");
}

std::uint8_t readByte(std::istream& in) {
  char c = 0;
  readBytes(in, &c, 1);
  return static_cast<std::uint8_t>(c);
}

std::uint32_t readU32(std::istream& in) {
  unsigned char b[4];
  readBytes(in, reinterpret_cast<char*>(b), 4);
  // Bytes are combined least significant first, so the value does not depend on the host's byte
  // order.
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}

float readSingle(std::istream& in) {
  const std::uint32_t u = readU32(in);
  float f;
  // The four bytes are taken as the float's bit pattern, as writeSingle stores them.
  std::memcpy(&f, &u, sizeof f);
  return f;
}

void writeU32(std::ostream& out, std::uint32_t u) {
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  out.write(b, 4);
}

void writeSingle(std::ostream& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  writeU32(out, u);
}

// A translation text goes in double quotes when it holds anything the token reader would cut.
std::string translationToken(const std::string& text) {
  std::string t = text;
  // Double quotes become apostrophes, so a quoted token cannot be ended early by the text.
  std::replace(t.begin(), t.end(), '"', '\'');
  // Bytes of 0x80 and up count as plain, so UTF-8 letters need no quotes; a blank, a semicolon or
  // a colon does, as in "Hay bale" becoming "\"Hay bale\"".
  const bool plain = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.';
  });
  return plain ? t : "\"" + t + "\"";
}

// Guards against the re-entry of globalSupplementLibrary while the global library is filled.
struct GlobalSlot {
  std::unique_ptr<TSupplementLibrary> library;
  // Set before the library is read, so that a second call made during the fill returns the library
  // as it stands.
  bool filled = false;
};

GlobalSlot& globalSlot() {
  static GlobalSlot slot;
  return slot;
}

// The global library as it stands, without filling it (used while it is being filled).
TSupplementLibrary& currentGlobalLibrary() {
  GlobalSlot& slot = globalSlot();
  // With no library yet this fills it through globalSupplementLibrary; during the fill the slot
  // already holds it, and it is returned partly read.
  if (!slot.library) return globalSupplementLibrary();
  return *slot.library;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSupplement

TSupplement::TSupplement() {
  const TSupplementLibrary& lib = currentGlobalLibrary();
  if (lib.Count() > 0) {
    // A new supplement starts from the library's first entry, without its translations; with an
    // empty library the fields keep their declared values.
    Assign(&lib.Suppt(0));
    FTranslations.clear();
  }
}

TSupplement::TSupplement(const TSupplement* srcSupp) { Assign(srcSupp); }

std::unique_ptr<TSupplement> TSupplement::CreateText(const std::string& suppText) {
  auto s = std::make_unique<TSupplement>();
  s->ParseText(suppText, false);
  return s;
}

void TSupplement::Assign(const TSupplement* srcSupp) {
  // A null or self source does nothing. The attributes are copied through setSuppAttr, so every
  // attribute index SuppAttr knows is copied.
  if (!srcSupp || srcSupp == this) return;
  sName = srcSupp->sName;
  bRoughage = srcSupp->bRoughage;
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a) setSuppAttr(a, srcSupp->SuppAttr(a));
  sLocales = srcSupp->sLocales;
  FTranslations = srcSupp->FTranslations;
}

void TSupplement::Mix(const TSupplement& Supp1, const TSupplement& Supp2, float Propn1) {
  const float P = Propn1;
  const float Q = 1.0f - P;
  // The roughage flag comes from the larger share, and from Supp1 at exactly half.
  const bool rough = P >= 0.5f ? Supp1.bRoughage : Supp2.bRoughage;
  const float dm1 = Supp1.DM_Propn, dm2 = Supp2.DM_Propn;
  float W = 0.0f;
  // W is Supp1's share of dry matter: with P = 0.5, dm1 = 0.9 and dm2 = 0.3, W = 0.45 / (0.45 +
  // 0.15) = 0.75. When Supp1 gives no dry matter, W stays 0 and Supp2's values are taken.
  if (std::fabs(P * dm1) >= 1e-7f) W = P * dm1 / (P * dm1 + Q * dm2);
  const float protDenom = P * dm1 * Supp1.CrudeProt + Q * dm2 * Supp2.CrudeProt;
  // V is Supp1's share of crude protein in the mix; with no protein in either, it falls back to
  // the fresh proportion P.
  const float V = protDenom > 0.0f ? P * dm1 * Supp1.CrudeProt / protDenom : P;
  // Every weight and value is taken before anything is written: Supp2 may be this supplement.
  std::array<float, SUPP_ATTRIBUTE_COUNT> v1{}, v2{};
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a) {
    v1[static_cast<std::size_t>(a)] = Supp1.SuppAttr(a);
    v2[static_cast<std::size_t>(a)] = Supp2.SuppAttr(a);
  }
  bRoughage = rough;
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a) {
    const std::size_t k = static_cast<std::size_t>(a);
    float r;
    // Dry-matter proportion mixes by fresh weight, degradability and ADIP by protein weight, and
    // every other attribute by dry-matter weight. The name, locales and translations are left as
    // they are.
    if (a == spaDMP)
      r = P * v1[k] + Q * v2[k];
    else if (a == spaDG || a == spaADIP)
      r = V * v1[k] + (1.0f - V) * v2[k];
    else
      r = W * v1[k] + (1.0f - W) * v2[k];
    setSuppAttr(a, r);
  }
}

void TSupplement::MixMany(const std::vector<const TSupplement*>& Supps,
                          const std::vector<float>& Amounts) {
  if (Supps.size() != Amounts.size())
    throw std::invalid_argument("MixMany: arrays of different length");
  // Builds the mix one supplement at a time, giving each new one its share of the running total.
  // For amounts 2, 1 and 1 the proportions are 2/2 = 1 (this becomes the first outright), then
  // 1/3, then 1/4, so each ends weighted by its amount. Non-positive amounts and null entries are
  // skipped; with none left, this stays unchanged.
  float S = 0.0f;
  for (std::size_t i = 0; i < Supps.size(); ++i) {
    const float a = Amounts[i];
    if (a > 0.0f && Supps[i]) {
      Mix(*Supps[i], *this, a / (a + S));
      S += a;
    }
  }
}

void TSupplement::DefaultFromName() { ParseText(sName, true); }

float TSupplement::DefaultME2DM() const {
  const float r = bRoughage ? 17.2f * DM_Digestibility - 1.707f
                            : 13.3f * DM_Digestibility + 1.3f + 23.4f * EtherExtract;
  return std::max(r, 0.0f);
}

// The inverse of DefaultME2DM, so ME 8.613 on a roughage gives back 0.6. It is clamped to 0 to
// 0.9999.
float TSupplement::DefaultDMD() const {
  const float r =
      bRoughage ? (ME_2_DM + 1.707f) / 17.2f : (ME_2_DM - (23.4f * EtherExtract + 1.3f)) / 13.3f;
  return std::max(0.0f, std::min(0.9999f, r));
}

namespace {
// These defaults are proportions, so any result outside 0 to 1 throws with the value to four
// places.
float checkedResult(float r, const char* routine) {
  if (r < 0.0f || r > 1.0f)
    throw TSupplementError(std::string("Post condition failed in TSupplement.") + routine +
                           ": Result=" + formatReal(".4f", r));
  return r;
}
}  // namespace

float TSupplement::DefaultADIP_2_CP() const {
  const float r = bRoughage ? (1.0f - DgProt) * 0.19f : std::max(0.87f - 1.09f * DgProt, 0.03f);
  return checkedResult(r, "DefaultADIP_2_CP");
}

float TSupplement::DefaultPhosphorus() const {
  const float r = bRoughage ? 0.0062f * DM_Digestibility - 0.0016f : 0.051f * DgProt * CrudeProt;
  return checkedResult(r, "DefaultPhosphorus");
}

float TSupplement::DefaultSulphur() const {
  const float r = bRoughage ? 0.0095f * CrudeProt + 0.0011f : 0.0126f * CrudeProt;
  return checkedResult(r, "DefaultSulphur");
}

// Compares the name, the roughage flag and each attribute exactly; locales and translations are
// not compared.
bool TSupplement::isSameAs(const TSupplement& o) const {
  if (sName != o.sName || bRoughage != o.bRoughage) return false;
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a)
    if (SuppAttr(a) != o.SuppAttr(a)) return false;
  return true;
}

float TSupplement::SuppAttr(int attr) const {
  switch (attr) {
    case spaDMP:
      return DM_Propn;
    case spaDMD:
      return DM_Digestibility;
    case spaMEDM:
      return ME_2_DM;
    case spaEE:
      return EtherExtract;
    case spaCP:
      return CrudeProt;
    case spaDG:
      return DgProt;
    case spaADIP:
      return ADIP_2_CP;
    case spaPH:
      return Phosphorus;
    case spaSU:
      return Sulphur;
    case spaAA:
      return AshAlkalinity;
    case spaMaxP:
      return MaxPassage;
    // Any other index reads as 0, and setSuppAttr ignores it.
    default:
      return 0.0f;
  }
}

void TSupplement::setSuppAttr(int attr, float value) {
  switch (attr) {
    case spaDMP:
      DM_Propn = value;
      break;
    case spaDMD:
      DM_Digestibility = value;
      break;
    case spaMEDM:
      ME_2_DM = value;
      break;
    case spaEE:
      EtherExtract = value;
      break;
    case spaCP:
      CrudeProt = value;
      break;
    case spaDG:
      DgProt = value;
      break;
    case spaADIP:
      ADIP_2_CP = value;
      break;
    case spaPH:
      Phosphorus = value;
      break;
    case spaSU:
      Sulphur = value;
      break;
    case spaAA:
      AshAlkalinity = value;
      break;
    case spaMaxP:
      MaxPassage = value;
      break;
    default:
      break;
  }
}

void TSupplement::ParseText(std::string text, bool fromName) {
  stripBlanks(text);
  const TSupplementLibrary& lib = currentGlobalLibrary();
  const std::string upperText = asciiUpperCase(text);
  int found = -1;
  std::size_t foundLen = 0;
  // Finds the longest library name that starts the text, compared in ASCII upper case, so with
  // "Oats" and "Oats hay" in the library, "oats hay" takes "Oats hay".
  for (int i = 0; i < lib.Count(); ++i) {
    const std::string n = asciiUpperCase(lib.Suppt(i).sName);
    if (n.empty() || upperText.compare(0, n.size(), n) != 0) continue;
    if (found < 0 || n.size() > foundLen) {
      found = i;
      foundLen = n.size();
    }
  }
  if (found >= 0) {
    Assign(&lib.Suppt(found));
  } else {
    // With no library match, the whole text is the name. Outside name-only mode, when more tokens
    // follow the first, only the first token is the name.
    sName = text;
    const std::string first = readToken(text);
    if (!fromName && !blanksTrimmed(text).empty()) sName = first;
  }
  // Name-only mode, as DefaultFromName uses, stops after the lookup.
  if (fromName) return;

  bool dmdGiven = false, meGiven = false;
  // Reads keyword, number and unit triples, such as "CP 12 %" setting CrudeProt to 0.12, and stops
  // at the first group that does not fit.
  for (;;) {
    bool readOne = false;
    const std::string keyword = readToken(text);
    float x = 0.0f;
    const auto numberAndUnit = [&](const char* unit) {
      if (!tokenToReal(text, x)) return false;
      return readToken(text) == unit;
    };
    if (keyword == "DM_PC" && numberAndUnit("%")) {
      DM_Propn = x * 0.01f;
      readOne = true;
    } else if (keyword == "CP" && numberAndUnit("%")) {
      CrudeProt = x * 0.01f;
      readOne = true;
    } else if (keyword == "DG" && numberAndUnit("%")) {
      DgProt = x * 0.01f;
      readOne = true;
    } else if (keyword == "DMD" && numberAndUnit("%")) {
      DM_Digestibility = x * 0.01f;
      dmdGiven = readOne = true;
    } else if (keyword == "ME2DM" && numberAndUnit("MJ")) {
      ME_2_DM = x;
      meGiven = readOne = true;
    }
    if (!readOne) break;
  }
  // When only one of digestibility and energy is given, the other is worked out from it, so the
  // two stay consistent.
  if (dmdGiven && !meGiven) ME_2_DM = DefaultME2DM();
  if (meGiven && !dmdGiven) DM_Digestibility = DefaultDMD();
}

void TSupplement::ReadFromStream(std::istream& stream, int iVersion) {
  std::size_t n = readByte(stream);
  std::string raw;
  // From version 6 on, the name holds exactly its stated length of bytes, taken as code page 1252,
  // followed by the flag and all eleven values.
  if (iVersion >= 6) {
    raw.resize(n);
    readBytes(stream, raw.data(), n);
    sName = cp1252ToUtf8(raw);
    bRoughage = readByte(stream) != 0;
    DM_Digestibility = readSingle(stream);
    DM_Propn = readSingle(stream);
    CrudeProt = readSingle(stream);
    DgProt = readSingle(stream);
    ME_2_DM = readSingle(stream);
    EtherExtract = readSingle(stream);
    ADIP_2_CP = readSingle(stream);
    Phosphorus = readSingle(stream);
    Sulphur = readSingle(stream);
    AshAlkalinity = readSingle(stream);
    MaxPassage = readSingle(stream);
    return;
  }
  // The old form: a fixed 16-byte name field; a longer stated length is cut to the field.
  raw.resize(OLD_NAME_FIELD);
  readBytes(stream, raw.data(), OLD_NAME_FIELD);
  n = std::min(n, OLD_NAME_FIELD);
  sName = cp1252ToUtf8(raw.substr(0, n));
  // In the old form the kind byte gives both the roughage flag (1) and the maximum passage: 0.2
  // for kind 2, 0.08 for kind 3, and 0 otherwise.
  const std::uint8_t kind = readByte(stream);
  bRoughage = kind == 1;
  DM_Digestibility = readSingle(stream);
  DM_Propn = readSingle(stream);
  CrudeProt = readSingle(stream);
  DgProt = readSingle(stream);
  ME_2_DM = readSingle(stream);
  EtherExtract = readSingle(stream);
  if (iVersion >= 1) {
    ADIP_2_CP = readSingle(stream);
    Phosphorus = readSingle(stream);
    Sulphur = readSingle(stream);
  } else {
    // Version 0 has no ADIP, phosphorus or sulphur, so they are worked out from the protein and
    // digestibility just read; these reads must come first.
    ADIP_2_CP = DefaultADIP_2_CP();
    Phosphorus = DefaultPhosphorus();
    Sulphur = DefaultSulphur();
  }
  AshAlkalinity = 0.2f;
  MaxPassage = kind == 2 ? 0.2f : kind == 3 ? 0.08f : 0.0f;
}

void TSupplement::WriteToStream(std::ostream& stream) const {
  // Always written in the form that versions 6 and up read, with the name in code page 1252.
  std::string raw = utf8ToCp1252(sName);
  if (raw.size() > MAX_STREAM_NAME) raw.resize(MAX_STREAM_NAME);
  stream.put(static_cast<char>(raw.size()));
  stream.write(raw.data(), static_cast<std::streamsize>(raw.size()));
  stream.put(bRoughage ? 1 : 0);
  for (float f : {DM_Digestibility, DM_Propn, CrudeProt, DgProt, ME_2_DM, EtherExtract, ADIP_2_CP,
                  Phosphorus, Sulphur, AshAlkalinity, MaxPassage})
    writeSingle(stream, f);
}

void TSupplement::addTranslation(const std::string& lang, const std::string& text) {
  bool found = false;
  // The language is matched without regard to case, and every match gets the new text.
  for (TTranslation& t : FTranslations)
    if (sameTextIgnoringCase(t.sLang, lang)) {
      t.sText = text;
      found = true;
    }
  if (!found) FTranslations.push_back({lang, text});
  // As the table's name column reads it: blanks at its ends would not come back.
  if (sameTextIgnoringCase(lang, "en") || sName.empty()) sName = blanksTrimmed(text);
}

void TSupplement::clearNames() {
  sName.clear();
  FTranslations.clear();
}

// The English name for English; otherwise the translation for the current parameter language,
// falling back to sName.
std::string TSupplement::localName() const {
  const std::string lang = paramLanguage();
  if (sameTextIgnoringCase(lang, "en")) return sName;
  for (const TTranslation& t : FTranslations)
    if (sameTextIgnoringCase(t.sLang, lang)) return t.sText;
  return sName;
}

void TSupplement::setLocalName(const std::string& text) {
  const std::string lang = paramLanguage();
  if (sameTextIgnoringCase(lang, "en")) {
    sName = text;
    return;
  }
  addTranslation(lang, text);
  // A supplement with no name, or with the placeholder name, takes the local text as its name too.
  if (sName.empty() || sName == "<new supplement>") sName = text;
}

// ---------------------------------------------------------------------------------------------
// TSupplementRation

void TSupplementRation::checkIndex(int i) const {
  // FSuppts, FAmounts and FCosts always have the same length, so one check covers all three.
  if (i < 0 || i >= Count())
    throw std::out_of_range("supplement index " + std::to_string(i) + " out of range");
}

TSupplement& TSupplementRation::Suppt(int i) const {
  checkIndex(i);
  return *FSuppts[static_cast<std::size_t>(i)];
}

void TSupplementRation::setSuppt(int i, const TSupplement& supp) {
  // An index one past the end appends a copy with zero amount and cost; any other index copies the
  // values into the existing supplement.
  if (i == Count()) {
    Add(std::make_unique<TSupplement>(&supp), 0.0f, 0.0f);
    return;
  }
  Suppt(i).Assign(&supp);
}

float TSupplementRation::SuppAmount(int i) const {
  checkIndex(i);
  return FAmounts[static_cast<std::size_t>(i)];
}

void TSupplementRation::setSuppAmount(int i, float amount) {
  checkIndex(i);
  FAmounts[static_cast<std::size_t>(i)] = amount;
  // FTotalAmt is kept as the sum of the amounts, so every change to an amount recomputes it.
  recomputeTotal();
}

float TSupplementRation::SuppCost(int i) const {
  checkIndex(i);
  return FCosts[static_cast<std::size_t>(i)];
}

void TSupplementRation::setSuppCost(int i, float cost) {
  checkIndex(i);
  FCosts[static_cast<std::size_t>(i)] = cost;
}

float TSupplementRation::SuppPropn(int i) const {
  const float a = SuppAmount(i);
  // A zero amount gives zero without dividing, so a ration whose total is zero still answers.
  if (std::fabs(a) < 1e-7f) return 0.0f;
  return a / FTotalAmt;
}

void TSupplementRation::setTotalAmount(float total) {
  // Amounts are scaled to the new total: amounts 2 and 3 with total 5, set to 10, become 4 and 6.
  // When the current total is not positive, only the total is set.
  if (FTotalAmt > 0.0f) {
    const float scale = total / FTotalAmt;
    for (float& a : FAmounts) a *= scale;
  }
  FTotalAmt = total;
}

void TSupplementRation::recomputeTotal() {
  FTotalAmt = 0.0f;
  for (float a : FAmounts) FTotalAmt += a;
}

void TSupplementRation::Add(std::unique_ptr<TSupplement> supp, float fAmount, float fCost) {
  Insert(Count(), std::move(supp), fAmount, fCost);
}

void TSupplementRation::Insert(int idx, std::unique_ptr<TSupplement> supp, float fAmount,
                               float fCost) {
  if (idx < 0 || idx > Count())
    throw std::out_of_range("supplement index " + std::to_string(idx) + " out of range");
  // A null supplement is replaced by a default one, so every slot holds one.
  if (!supp) supp = std::make_unique<TSupplement>();
  const auto k = static_cast<std::ptrdiff_t>(idx);
  FSuppts.insert(FSuppts.begin() + k, std::move(supp));
  FAmounts.insert(FAmounts.begin() + k, fAmount);
  FCosts.insert(FCosts.begin() + k, fCost);
  recomputeTotal();
}

void TSupplementRation::Delete(int idx) {
  checkIndex(idx);
  const auto k = static_cast<std::ptrdiff_t>(idx);
  FSuppts.erase(FSuppts.begin() + k);
  FAmounts.erase(FAmounts.begin() + k);
  FCosts.erase(FCosts.begin() + k);
  recomputeTotal();
}

void TSupplementRation::Clear() {
  FSuppts.clear();
  FAmounts.clear();
  FCosts.clear();
  FTotalAmt = 0.0f;
}

int TSupplementRation::IndexOf(const std::string& sName, bool bCheckTrans) const {
  // Names are compared after trimming and in ASCII lower case. Every name is tried before any
  // translation, so a name match wins over an earlier translation match. No match gives -1.
  const std::string key = asciiLowerCase(blanksTrimmed(sName));
  for (int i = 0; i < Count(); ++i)
    if (asciiLowerCase(blanksTrimmed(FSuppts[static_cast<std::size_t>(i)]->sName)) == key) return i;
  if (bCheckTrans)
    for (int i = 0; i < Count(); ++i)
      for (const TTranslation& t : FSuppts[static_cast<std::size_t>(i)]->Translations())
        if (asciiLowerCase(blanksTrimmed(t.sText)) == key) return i;
  return -1;
}

int TSupplementRation::IndexOfLocalName(const std::string& sName) const {
  const std::string key = asciiLowerCase(blanksTrimmed(sName));
  for (int i = 0; i < Count(); ++i)
    if (asciiLowerCase(blanksTrimmed(FSuppts[static_cast<std::size_t>(i)]->localName())) == key)
      return i;
  return -1;
}

void TSupplementRation::Assign(const TSupplementRation& src) {
  if (&src == this) return;
  while (Count() > src.Count()) Delete(Count() - 1);
  while (Count() < src.Count()) Add(std::make_unique<TSupplement>(), 0.0f, 0.0f);
  // Existing supplement objects are reused and only the count is adjusted, so references to the
  // first entries stay valid.
  for (int i = 0; i < src.Count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    FSuppts[k]->Assign(src.FSuppts[k].get());
    FAmounts[k] = src.FAmounts[k];
    FCosts[k] = src.FCosts[k];
  }
  recomputeTotal();
  // An empty source leaves RationChoice as it was.
  if (src.Count() > 0) RationChoice = src.RationChoice;
}

void TSupplementRation::AverageSuppt(TSupplement& aveSupp) const {
  // With no positive total, aveSupp is left untouched. Otherwise the first supplement with a
  // positive amount overwrites it entirely, as MixMany does.
  if (FTotalAmt <= 0.0f) return;
  std::vector<const TSupplement*> supps;
  for (const auto& s : FSuppts) supps.push_back(s.get());
  aveSupp.MixMany(supps, FAmounts);
}

float TSupplementRation::AverageCost() const {
  float sum = 0.0f;
  for (std::size_t i = 0; i < FSuppts.size(); ++i) sum += FAmounts[i] * FCosts[i];
  // The cost is weighted by amount; a zero sum gives zero without dividing by the total.
  if (std::fabs(sum) < 1e-7f) return 0.0f;
  return sum / FTotalAmt;
}

void TSupplementRation::RescaleRation(const TSupplement& scaleToSupp, TSuppAttributes attrs) {
  if (Count() == 0) return;
  // Each chosen attribute is rescaled in turn, and the weights for later attributes use the values
  // already rescaled for earlier ones in this loop.
  for (int ai = spaDMP; ai <= spaMaxP; ++ai) {
    const auto a = static_cast<TSuppAttribute>(ai);
    if (!attrs.contains(a)) continue;
    const float t = scaleToSupp.SuppAttr(a);
    // A single supplement takes the target value outright.
    if (Count() == 1) {
      FSuppts[0]->setSuppAttr(a, t);
      continue;
    }
    std::vector<float> w(FSuppts.size());
    float W = 0.0f, sum = 0.0f;
    for (int i = 0; i < Count(); ++i) {
      const TSupplement& s = *FSuppts[static_cast<std::size_t>(i)];
      // The weights match Mix: fresh proportion for dry-matter proportion, protein weight for
      // degradability and ADIP, and dry-matter weight for the rest, so the ration's mixed value
      // equals the target afterwards.
      float wi = SuppPropn(i);
      if (a == spaDG || a == spaADIP)
        wi *= s.DM_Propn * s.CrudeProt;
      else if (a != spaDMP)
        wi *= s.DM_Propn;
      w[static_cast<std::size_t>(i)] = wi;
      W += wi;
      sum += wi * s.SuppAttr(a);
    }
    // m is the ration's current weighted mean.
    const float m = W > 0.0f ? sum / W : sum;
    for (auto& sp : FSuppts) {
      const float v = sp->SuppAttr(a);
      float r = v;
      // With no weight at all, every supplement takes the target.
      if (W == 0.0f) {
        r = t;
      } else if (t >= m && a != spaMEDM && a != spaAA) {
        // A mean of 1 leaves nothing to raise towards.
        if (std::fabs(1.0f - m) >= 1e-7f) r = v + (1.0f - v) * (t - m) / (1.0f - m);
      } else if (std::fabs(m) >= 1e-7f) {
        // Values are moved towards the target either way. Raising a proportion keeps it within 1:
        // with equal weights, CP 0.1 and 0.2 (mean 0.15) raised to 0.3 become 0.259 and 0.341.
        // Lowering scales, so a target of 0.075 makes them 0.05 and 0.1. Energy and ash alkalinity
        // are always scaled.
        r = v * t / m;
      }
      sp->setSuppAttr(a, r);
    }
  }
}

void TSupplementRation::ReadFromStream(std::istream& stream, int iVersion) {
  const std::uint32_t raw = readU32(stream);
  // The count is read as a signed 32-bit value, so a count at or above 2^31 is refused as
  // negative.
  const auto n = static_cast<std::int32_t>(raw);
  if (n < 0) throw TSupplementError("supplement stream holds an invalid count");
  // Read whole before anything changes: a truncated stream leaves the ration as it was.
  std::vector<std::unique_ptr<TSupplement>> supps;
  std::vector<float> amounts, costs;
  for (std::int32_t i = 0; i < n; ++i) {
    auto s = std::make_unique<TSupplement>();
    s->ReadFromStream(stream, iVersion);
    amounts.push_back(readSingle(stream));
    costs.push_back(readSingle(stream));
    supps.push_back(std::move(s));
  }
  // Only once every supplement has been read are the old contents replaced.
  Clear();
  for (std::size_t i = 0; i < supps.size(); ++i) Add(std::move(supps[i]), amounts[i], costs[i]);
}

void TSupplementRation::WriteToStream(std::ostream& stream) const {
  // Each supplement is followed by its amount and cost, in the order ReadFromStream reads them
  // back.
  writeU32(stream, static_cast<std::uint32_t>(Count()));
  for (std::size_t i = 0; i < FSuppts.size(); ++i) {
    FSuppts[i]->WriteToStream(stream);
    writeSingle(stream, FAmounts[i]);
    writeSingle(stream, FCosts[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// TSupplementLibrary

namespace {
// The global-library supplement of that name (translations not searched).
const TSupplement* findDefault(const std::string& sName) {
  // Uses the library as it stands, so a lookup made while the global library is being filled does
  // not start a second fill.
  const TSupplementLibrary& lib = currentGlobalLibrary();
  const int i = lib.IndexOf(sName, false);
  return i >= 0 ? &lib.Suppt(i) : nullptr;
}
}  // namespace

void TSupplementLibrary::Add(const std::string& sName, float fAmount, float fCost) {
  Insert(Count(), sName, fAmount, fCost);
}

void TSupplementLibrary::Insert(int idx, const std::string& sName, float fAmount, float fCost) {
  const TSupplement* def = findDefault(sName);
  // The name is used only for the lookup: with no library entry of that name, the new supplement
  // is a default one.
  auto s = def ? std::make_unique<TSupplement>(def) : std::make_unique<TSupplement>();
  TSupplementRation::Insert(idx, std::move(s), fAmount, fCost);
}

void TSupplementLibrary::PopulateDefaults() {
  TSupplementLibrary& global = currentGlobalLibrary();
  // The global library itself is left alone rather than assigned to itself.
  if (&global != this) Assign(global);
}

void TSupplementLibrary::RevertToDefault(int idx) {
  const TSupplement* def = findDefault(Suppt(idx).sName);
  // Values and names are reloaded from the global entry of the same name; the global library's own
  // entry is left as it is.
  if (def && def != &Suppt(idx)) Suppt(idx).Assign(def);
}

void TSupplementLibrary::CopyFrom(const TSupplementRation& src,
                                  const std::vector<std::string>* copyNames) {
  const int n = src.Count();
  for (int i = 0; i < n; ++i) {
    const TSupplement& s = src.Suppt(i);
    // Appends without clearing. A null list copies everything; otherwise only names found in the
    // list, ignoring case, are copied, with their amount and cost.
    if (copyNames) {
      const bool listed =
          std::any_of(copyNames->begin(), copyNames->end(),
                      [&](const std::string& c) { return sameTextIgnoringCase(c, s.sName); });
      if (!listed) continue;
    }
    TSupplementRation::Add(std::make_unique<TSupplement>(&s), src.SuppAmount(i), src.SuppCost(i));
  }
}

void TSupplementLibrary::ReadFromStrings(const std::string& sLocale,
                                         const std::vector<std::string>& lines) {
  if (lines.empty()) throw TSupplementError(std::string(READ_ERROR) + "must contain a header line");
  const std::u32string header = toU32(lines[0]);
  const std::size_t bar = header.find(U'|');  // 0-based: the name field is columns 0..bar-1
  std::u32string expected;
  if (bar != std::u32string::npos) {
    expected = U"Name";
    // The header's "Name" is padded with blanks up to the bar, so a bar at column 20 expects
    // "Name" followed by sixteen blanks; a bar before column 4 can never match.
    if (expected.size() < bar) expected.resize(bar, U' ');
    expected += U"|" + toU32(TABLE_COLUMNS);
  }
  if (bar == std::u32string::npos || header != expected)
    throw TSupplementError(std::string(READ_ERROR) + "header line is invalid");

  // The library is cleared before any row is read, so a row that fails leaves the rows before it
  // in place.
  Clear();
  for (std::size_t li = 1; li < lines.size(); ++li) {
    const std::u32string line = toU32(lines[li]);
    // The name is what stands before the bar, trimmed; a row shorter than the bar gives its whole
    // text.
    std::string name = blanksTrimmed(fromU32(line.substr(0, std::min(bar, line.size()))));
    try {
      if (line.size() <= bar + 1) throw TSupplementError("nothing after the bar");
      std::u32string rest32 = line.substr(bar + 1, MAX_ROW_REST);
      auto supp = std::make_unique<TSupplement>();
      supp->clearNames();
      supp->sName = name;
      // The first character after the bar is the roughage flag; anything but "Y" means not a
      // roughage.
      supp->bRoughage = rest32[0] == U'Y';
      std::string rest = fromU32(rest32.substr(1));
      for (TSuppAttribute a :
           {spaDMP, spaDMD, spaMEDM, spaEE, spaCP, spaDG, spaADIP, spaPH, spaSU, spaAA, spaMaxP}) {
        float x = 0.0f;
        // A missing or unreadable number counts as zero.
        if (!tokenToReal(rest, x)) x = 0.0f;
        supp->setSuppAttr(a, x);
      }
      stripBlanks(rest);
      std::string locales, translations;
      // Line breaks inside a row end the locale list like blanks, so a written row reads back
      // alike.
      const std::size_t blank = rest.find_first_of(" \t\r\n");
      if (blank == std::string::npos) {
        locales = rest;
      } else {
        locales = rest.substr(0, blank);
        translations = blanksTrimmed(rest.substr(blank));
      }
      // Translations come as "lang:text" entries separated by ";". A language token with no colon
      // after it is skipped together with its separator.
      while (!blanksTrimmed(translations).empty()) {
        const std::string lang = readToken(translations);
        if (translations.empty()) throw TSupplementError("language code without a name");
        if (translations[0] == ':') {
          translations.erase(0, 1);
          const std::string text = readToken(translations, true);
          supp->addTranslation(lang, text);
        }
        std::size_t b = 0;
        while (b < translations.size() && (translations[b] == ' ' || translations[b] == '\t')) ++b;
        translations.erase(0, b);
        if (!translations.empty() && translations[0] == ';') translations.erase(0, 1);
      }
      supp->sLocales = locales;
      // A row with no locale list is kept for every locale; otherwise it is kept only when sLocale
      // is in its list.
      if (locales.empty() || bLocaleInList(sLocale, locales))
        TSupplementRation::Add(std::move(supp), 0.0f, 0.0f);
    } catch (const std::exception&) {
      // Any failure in a row is raised again naming the row's supplement.
      throw TSupplementError(std::string(READ_ERROR) + "line for " + name + " is invalid");
    }
  }
}

std::vector<std::string> TSupplementLibrary::WriteToStrings(const std::string& /*sLocale*/) const {
  // The name column is at least one blank wider than the longest name and never narrower than
  // "Name", so the bar always stands after a blank.
  std::size_t n = 4;
  for (int i = 0; i < Count(); ++i) n = std::max(n, toU32(Suppt(i).sName).size() + 1);
  const auto pad = [n](const std::string& s) {
    std::u32string u = toU32(s);
    if (u.size() < n) u.resize(n, U' ');
    return fromU32(u);
  };
  std::vector<std::string> out;
  out.push_back(pad("Name") + "|" + TABLE_COLUMNS);
  for (int i = 0; i < Count(); ++i) {
    const TSupplement& s = Suppt(i);
    std::string line = pad(s.sName) + "|" + (s.bRoughage ? "Y" : "N");
    for (TSuppAttribute a :
         {spaDMP, spaDMD, spaMEDM, spaEE, spaCP, spaDG, spaADIP, spaPH, spaSU, spaAA, spaMaxP}) {
      // Energy is written to two places, phosphorus and sulphur to five, and the rest to three.
      const char* spec = a == spaMEDM ? "7.2f" : (a == spaPH || a == spaSU) ? "9.5f" : "7.3f";
      // A value wider than its field still needs a blank before it, or it reads as one number
      // with the previous value.
      std::string v = formatReal(spec, s.SuppAttr(a));
      if (v[0] != ' ') v.insert(0, " ");
      line += v;
    }
    // Locales and translations go too, so that a saved table keeps its names and filter. A row
    // for every locale has no list to stand before its translations; those are not written.
    // The reader takes at most 255 characters after the bar: translations that would not fit
    // are left out rather than cut.
    if (!s.sLocales.empty()) {
      line += " " + s.sLocales;
      std::string tr;
      for (const TTranslation& t : s.Translations()) {
        if (t.sText.empty() || !isPlainCode(t.sLang)) continue;
        const std::string entry =
            (tr.empty() ? "" : ";") + asciiLowerCase(t.sLang) + ":" + translationToken(t.sText);
        // The check counts characters after the bar as the reader does: everything in the line
        // past its n + 1 characters must stay within MAX_ROW_REST.
        if (toU32(line).size() + 1 + toU32(tr + entry).size() > n + 1 + MAX_ROW_REST) break;
        tr += entry;
      }
      if (!tr.empty()) line += " " + tr;
    }
    out.push_back(line);
  }
  return out;
}

std::string TSupplementLibrary::tableFileBytes() const {
  std::string bytes;
  // Written in code page 1252 with CRLF line ends.
  for (const std::string& l : WriteToStrings("")) bytes += utf8ToCp1252(l) + "\r\n";
  return bytes;
}

std::vector<std::string> supplementTableLines(std::string_view bytes) {
  const std::string text = textFromBytes(bytes, false);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Lines are split on LF with a trailing CR removed, and text after the last line end gives no
  // extra empty line: "a\r\nb\r\n" gives "a" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    start = end + 1;
  }
  return lines;
}

void TSupplementLibrary::ReadFromFile(const std::string& fileName, const std::string& sLocale) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw TSupplementError("Cannot open supplement table \"" + fileName + "\"");
  std::string bytes;
  char buf[65536];
  // Read in 64 KiB pieces so that reading stops as soon as the size passes the limit, without
  // first reading the whole file.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MAX_TABLE_FILE)
      throw TSupplementError("Supplement table \"" + fileName + "\" is too large");
  }
  ReadFromStrings(sLocale, supplementTableLines(bytes));
}

namespace {
std::string registryTablePath() {
  try {
    TRegistry reg;
    if (!reg.openKeyReadOnly(PARAM_REG_KEY)) return {};
    if (!reg.valueExists("supplib")) return {};
    return reg.readString("supplib");
  } catch (const std::exception&) {
    // Any registry error is treated as no path.
    return {};
  }
}
}  // namespace

bool TSupplementLibrary::ReadFromRegistryFile(const std::string& sLocale) {
  const std::string path = registryTablePath();
  std::error_code ec;
  // A missing path, or one that is not a regular file, means the caller falls back on the embedded
  // table; errors in a file that exists propagate.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  ReadFromFile(path, sLocale);
  return true;
}

void TSupplementLibrary::WriteToRegistryFile(const std::string& /*sLocale*/) const {
  const std::string path = registryTablePath();
  // With no path in the registry, nothing is written.
  if (path.empty()) return;
  // Written beside the target and renamed over it, so a failed write leaves the old table.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw TSupplementError("Cannot write supplement table \"" + path + "\"");
    out << tableFileBytes();
    out.flush();
    if (!out) throw TSupplementError("Cannot write supplement table \"" + path + "\"");
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The temporary file is removed when the rename fails, so no ".tmp" file is left behind.
    std::filesystem::remove(tmp, ec);
    throw TSupplementError("Cannot write supplement table \"" + path + "\"");
  }
}

void TSupplementLibrary::ReadFromResource(const std::string& sLocale) {
  const std::string_view text = embeddedParamResource("SUPPLEMENT_PARAM_GLB");
  if (text.empty()) throw TSupplementError("Parameter resource SUPPLEMENT_PARAM_GLB not found");
  ReadFromStrings(sLocale, supplementTableLines(text));
}

TSupplementLibrary& globalSupplementLibrary() {
  GlobalSlot& slot = globalSlot();
  if (!slot.library) slot.library = std::make_unique<TSupplementLibrary>();
  // Filled only once: later calls return the library as it is, even after a failed fill.
  if (slot.filled) return *slot.library;
  slot.filled = true;  // stored and marked first: supplements made while filling see it
  const std::string locale = defaultParamLocale();
  try {
    // The registry-named table is read first, and the embedded table only when there is none.
    if (!slot.library->ReadFromRegistryFile(locale)) slot.library->ReadFromResource(locale);
  } catch (...) {
    // The override was bad: fall back on the embedded table, and tell the first caller.
    try {
      // A bad override falls back on the embedded table; if that fails too, the library is left
      // empty.
      slot.library->ReadFromResource(locale);
    } catch (const std::exception&) {
      slot.library->Clear();
    }
    // The first error is raised again for the first caller once the fallback is in place.
    throw;
  }
  return *slot.library;
}

}  // namespace vdn
