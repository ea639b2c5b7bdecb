// Reading a typed value as another type.
#include "core/typeval.h"

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "core/typevalimpl.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vdn {

using namespace typevalimpl;

// -- reading --------------------------------------------------------------------------------------

std::int64_t TTypedValue::convertedInteger(bool wide64) const {
  // Each reader in this file checks in the same order: a scalar, then a stored type that the
  // target's compatibility set admits, then an assigned value (for text a non-zero data size,
  // otherwise a non-null FData). Only after that does it switch on the stored type.
  if (!FIsScalar) throw TypedValueError("Attempt to read integer value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyInt8]))
    throw TypedValueError("Invalid type conversion");
  // dataSize() == 0 without its calls for a number: numbers are read for every value of a run.
  if (isText(FBaseType) ? dataSize() == 0 : !FData)
    throw TypedValueError("No value assigned to integer");
  // Numeric and Boolean types read their bytes straight from FData. Any other admitted type falls
  // to the default branch, which formats through asString and parses, passing wide64 on to
  // parseInteger.
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p);
    case btyInt2:
      return loadAs<std::int16_t>(p);
    case btyInt4:
      return loadAs<std::int32_t>(p);
    case btyInt8:
      return loadAs<std::int64_t>(p);
    case btySingle:
      // Reals are rounded by roundToInteger, which is handed the reader's name and FName.
      return roundToInteger(loadAs<float>(p), "asInteger", FName);
    case btyDouble:
      return roundToInteger(loadAs<double>(p), "asInteger", FName);
    case btyBool:
      // Any nonzero byte counts as 1.
      return *p != 0 ? 1 : 0;
    default: {
      // A failed parse raises the conversionError text built from the formatted string s.
      std::string s = asString();
      std::int64_t v = 0;
      if (!parseInteger(s, wide64, v)) throw TypedValueError(conversionError(s));
      return v;
    }
  }
}

// This reader follows the same guard order as convertedInteger, but with the Double compatibility
// set, and parses text with parseReal.
double TTypedValue::convertedDouble() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read real value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyDouble]))
    throw TypedValueError("Invalid type conversion");
  if (isText(FBaseType) ? dataSize() == 0 : !FData)
    throw TypedValueError("No value assigned to Real type");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p);
    case btyInt2:
      return loadAs<std::int16_t>(p);
    case btyInt4:
      return loadAs<std::int32_t>(p);
    case btyInt8:
      // Values past 2^53 lose precision here: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(loadAs<std::int64_t>(p));
    case btySingle:
      return loadAs<float>(p);
    case btyDouble:
      return loadAs<double>(p);
    case btyBool:
      return *p != 0 ? 1.0 : 0.0;
    default: {
      std::string s = asString();
      double v = 0;
      if (!parseReal(s, v)) throw TypedValueError(conversionError(s));
      return v;
    }
  }
}

float TTypedValue::convertedSingle() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read real value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btySingle]))
    throw TypedValueError("Invalid type conversion");
  if (isText(FBaseType) ? dataSize() == 0 : !FData)
    throw TypedValueError("No value assigned to real type");
  // Only a stored Single is read directly. Every other admitted type goes through asDouble and is
  // narrowed to float, so text is parsed as a double first.
  if (FBaseType == btySingle) return loadAs<float>(FData);
  return static_cast<float>(asDouble());
}

bool TTypedValue::asBoolean() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read Boolean value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyBool]))
    throw TypedValueError("Invalid type conversion");
  if (isText(FBaseType) ? dataSize() == 0 : !FData)
    throw TypedValueError("No value assigned to Boolean");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return loadAs<std::int8_t>(p) != 0;
    case btyInt2:
      return loadAs<std::int16_t>(p) != 0;
    case btyInt4:
      return loadAs<std::int32_t>(p) != 0;
    case btyInt8:
      return loadAs<std::int64_t>(p) != 0;
    // NaN reads false, as does zero.
    case btySingle: {
      float f = loadAs<float>(p);
      return !std::isnan(f) && f != 0;
    }
    case btyDouble: {
      double d = loadAs<double>(p);
      return !std::isnan(d) && d != 0;
    }
    case btyBool:
      return *p != 0;
    default:
      // Text is true only for "true" in any ASCII case. Any other text, such as "1" or "yes",
      // reads false rather than raising.
      return asciiLowerCase(asString()) == "true";
  }
}

char TTypedValue::asChar() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read character value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyChar]))
    throw TypedValueError("Invalid type conversion");
  // Unlike the numeric readers, this tests dataSize() for every stored type.
  if (dataSize() == 0) throw TypedValueError("No value assigned to Character");
  switch (FBaseType) {
    case btyChar:
      return static_cast<char>(*FData);
    case btyWChar:
      return wideToChar(loadAs<char16_t>(FData));
    default: {
      std::u16string w = asUnicode();
      // Other admitted types are converted to UTF-16, and only the first code unit is narrowed by
      // wideToChar.
      return w.empty() ? '\0' : wideToChar(w.front());
    }
  }
}

char16_t TTypedValue::asWideChar() const {
  if (!FIsScalar)
    throw TypedValueError("Attempt to read wide character value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWChar]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to wide character");
  switch (FBaseType) {
    case btyChar:
      return charToWide(static_cast<char>(*FData));
    case btyWChar:
      return loadAs<char16_t>(FData);
    // A btyString holds UTF-8 and is decoded before its first unit is taken. The default branch
    // instead treats FText as raw UTF-16 bytes and reads its first two.
    case btyString: {
      std::u16string w = utf8To16(FText);
      return w.empty() ? u'\0' : w.front();
    }
    default:
      // Fewer than two stored bytes give u'\0'.
      return FText.size() >= 2
                 ? loadAs<char16_t>(reinterpret_cast<const std::uint8_t*>(FText.data()))
                 : u'\0';
  }
}

std::string TTypedValue::asString() const {
  if (!FIsScalar) throw TypedValueError("Attempt to read scalar value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyString]))
    throw TypedValueError("Invalid type conversion to string");
  if (dataSize() == 0) throw TypedValueError("No value assigned to string");
  const std::uint8_t* p = FData;
  switch (FBaseType) {
    case btyInt1:
      return std::to_string(loadAs<std::int8_t>(p));
    case btyInt2:
      return std::to_string(loadAs<std::int16_t>(p));
    case btyInt4:
      return std::to_string(loadAs<std::int32_t>(p));
    case btyInt8:
      return std::to_string(loadAs<std::int64_t>(p));
    case btySingle:
      return formatRealValue(loadAs<float>(p));
    case btyDouble:
      return formatRealValue(loadAs<double>(p));
    case btyBool:
      return *p != 0 ? "true" : "false";
    case btyChar:
      return charToUtf8(static_cast<char>(*p));
    case btyWChar: {
      char16_t c = loadAs<char16_t>(p);
      return utf16To8(std::u16string_view(&c, 1));
    }
    // A btyString keeps UTF-8 in FText. The default branch holds UTF-16 bytes, two per unit, which
    // bytesToU16 rebuilds before encoding to UTF-8.
    case btyString:
      return FText;
    default:
      return utf16To8(bytesToU16(FText));
  }
}

std::u16string TTypedValue::asUnicode() const {
  if (!FIsScalar)
    throw TypedValueError("Attempt to read wide string value from array or collection");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWString]))
    throw TypedValueError("Invalid type conversion");
  if (dataSize() == 0) throw TypedValueError("No value assigned to wide string");
  // A wide string returns its stored units as they are, a wide char becomes a one-unit string, and
  // everything else is formatted by asString and decoded from UTF-8.
  if (FBaseType == btyWString) return bytesToU16(FText);
  if (FBaseType == btyWChar) return std::u16string(1, loadAs<char16_t>(FData));
  return utf8To16(asString());
}

// The result goes through UTF-16, so a btyString is decoded and encoded again instead of returned
// as stored.
std::string TTypedValue::asStr() const { return utf16To8(asUnicode()); }

std::string TTypedValue::asEscapedString() const { return escapeXMLValue(asString()); }

// Arrays and records render recursively as bracketed lists separated by ", ", and record members
// are prefixed with their names. A record with x=1 and y=2 gives "[x: 1, y: 2]", and an empty
// container gives "[]". A member with no value raises from asString.
std::string TTypedValue::asText() const {
  if (FIsScalar) return asString();
  std::string s = "[";
  for (std::size_t i = 0; i < FMembers.size(); ++i) {
    if (i) s += ", ";
    if (FIsRecord) s += FMembers[i]->FName + ": ";
    s += FMembers[i]->asText();
  }
  return s + "]";
}

}  // namespace vdn
