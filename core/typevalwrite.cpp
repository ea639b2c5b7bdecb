// Setting typed values from other types.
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

// -- writing --------------------------------------------------------------------------------------

void TTypedValue::numericWriteRefused(const char* what) const {
  // This always throws. Non-scalars get the array message, and scalars get the conversion message
  // naming the setValue overload.
  if (!FIsScalar)
    throw TypedValueError(
        std::string("Attempt to write a scalar value to array or collection. setValue(") + what +
        ")");
  throw TypedValueError(std::string("Invalid type conversion in setValue(") + what + ")");
}

// FData is pointed at the inline buffer on the first write. v is then cut to the target width by
// static_cast, so 300 written to an Int1 stores 44. Non-integer types are left untouched.
void TTypedValue::storeInt(std::int64_t v) {
  if (!FData) FData = FInline;
  switch (FBaseType) {
    case btyInt1:
      storeAs(FData, static_cast<std::int8_t>(v));
      break;
    case btyInt2:
      storeAs(FData, static_cast<std::int16_t>(v));
      break;
    case btyInt4:
      storeAs(FData, static_cast<std::int32_t>(v));
      break;
    case btyInt8:
      storeAs(FData, v);
      break;
    default:
      break;
  }
}

// Integer targets are rounded through roundToInteger with the caller's name. A Single is narrowed
// to float, and any other target is written as a double.
void TTypedValue::storeReal(double v, const char* what) {
  if (isInteger(FBaseType)) {
    storeInt(roundToInteger(v, what, FName));
    return;
  }
  if (!FData) FData = FInline;
  if (FBaseType == btySingle)
    storeAs(FData, static_cast<float>(v));
  else
    storeAs(FData, v);
}

// A btyString keeps UTF-8. Other text types keep UTF-16 as raw bytes, two per unit, the form that
// bytesToU16 reads back. FHasText marks the text as assigned.
void TTypedValue::storeText(std::string_view utf8) {
  if (FBaseType == btyString) {
    FText.assign(utf8);
  } else {
    std::u16string w = utf8To16(utf8);
    FText.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  FHasText = true;
}

void TTypedValue::storeWText(std::u16string_view w) {
  if (FBaseType == btyString) {
    FText = utf16To8(w);
  } else {
    FText.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  FHasText = true;
}

// Integers are stored at the target's width, reals through storeReal, and text targets get the
// decimal digits.
void TTypedValue::setIntegerValue(std::int64_t iValue) {
  checkNumericWrite(compatibleTypes[btyInt8], "Int64");
  if (isInteger(FBaseType))
    storeInt(iValue);
  else if (isReal(FBaseType))
    storeReal(static_cast<double>(iValue), "setValue(Int64)");
  else if (FBaseType == btyBool) {
    // A Boolean is a single byte, 1 for any nonzero value.
    if (!FData) FData = FInline;
    *FData = iValue != 0 ? 1 : 0;
  } else
    storeText(std::to_string(iValue));
}

void TTypedValue::setRealValue(double dValue) {
  checkNumericWrite(compatibleTypes[btyDouble], "Double");
  if (isNumeric(FBaseType))
    storeReal(dValue, "setValue(Double)");
  else if (FBaseType == btyBool) {
    // Both NaN and zero store false.
    if (!FData) FData = FInline;
    *FData = (dValue != 0 && !std::isnan(dValue)) ? 1 : 0;
  } else
    storeText(formatRealValue(dValue));
}

void TTypedValue::setSingleValue(float fValue) {
  checkNumericWrite(compatibleTypes[btySingle], "Single");
  // A Single target takes the float as it is. Other numeric targets widen it to double for
  // storeReal, which rounds for integer types.
  if (FBaseType == btySingle) {
    if (!FData) FData = FInline;
    storeAs(FData, fValue);
  } else if (isNumeric(FBaseType)) {
    storeReal(fValue, "setValue(Single)");
  } else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = (fValue != 0 && !std::isnan(fValue)) ? 1 : 0;
  } else {
    storeText(formatRealValue(fValue));
  }
}

void TTypedValue::setValue(bool bValue) {
  checkNumericWrite(compatibleTypes[btyBool], "Boolean");
  if (isInteger(FBaseType))
    storeInt(bValue ? 1 : 0);
  else if (isReal(FBaseType))
    storeReal(bValue ? 1.0 : 0.0, "setValue(Boolean)");
  else if (FBaseType == btyBool) {
    if (!FData) FData = FInline;
    *FData = bValue ? 1 : 0;
  } else
    storeText(bValue ? "true" : "false");
}

void TTypedValue::setValue(char chValue) {
  checkNumericWrite(compatibleTypes[btyChar], "Char");
  // FData is only prepared for non-text targets, since text lives in FText.
  if (!FData && !isText(FBaseType)) FData = FInline;
  switch (FBaseType) {
    case btyChar:
      *FData = static_cast<std::uint8_t>(chValue);
      break;
    case btyWChar:
      storeAs(FData, charToWide(chValue));
      break;
    // Text targets receive the char widened by charToWide as one unit of wide text. For a
    // btyString, storeWText turns it into UTF-8.
    default: {
      char16_t w = charToWide(chValue);
      storeWText(std::u16string_view(&w, 1));
    }
  }
}

void TTypedValue::setValue(char16_t wcValue) {
  if (!FIsScalar)
    throw TypedValueError(
        "Attempt to write a scalar value to array or collection. setValue(Widechar)");
  // These are the same two refusals as numericWriteRefused, checked inline with the WideChar
  // wording.
  if (!inTypeSet(FBaseType, compatibleTypes[btyWChar]))
    throw TypedValueError("Invalid type conversion in setValue(WideChar)");
  if (!FData && !isText(FBaseType)) FData = FInline;
  switch (FBaseType) {
    case btyChar:
      *FData = static_cast<std::uint8_t>(wcValue & 0xFF);
      break;
    case btyWChar:
      storeAs(FData, wcValue);
      break;
    default:
      storeWText(std::u16string_view(&wcValue, 1));
  }
}

void TTypedValue::setValue(std::string_view sValue) {
  checkNumericWrite(compatibleTypes[btyWString], "String");
  if (isInteger(FBaseType)) {
    std::int64_t v = 0;
    // Blank or empty text stores 0 rather than raising. Only non-blank text must parse, and Int8
    // targets are parsed in 64 bits.
    if (!blanksTrimmedView(sValue).empty() && !parseInteger(sValue, FBaseType == btyInt8, v))
      throw TypedValueError(conversionError(sValue));
    storeInt(v);
  } else if (isReal(FBaseType)) {
    double v = 0;
    if (!blanksTrimmedView(sValue).empty() && !parseReal(sValue, v))
      throw TypedValueError(conversionError(sValue));
    storeReal(v, "setValue(String)");
  } else if (FBaseType == btyBool) {
    // The text is not trimmed: only "true" in any ASCII case stores 1, so " true" and "1" store 0.
    if (!FData) FData = FInline;
    *FData = asciiLowerCase(sValue) == "true" ? 1 : 0;
  } else if (FBaseType == btyChar || FBaseType == btyWChar) {
    // Char targets take only the first UTF-16 unit, narrowed by wideToChar for btyChar. An empty
    // string stores '\0'.
    std::u16string w = utf8To16(sValue);
    char16_t first = w.empty() ? u'\0' : w.front();
    if (!FData) FData = FInline;
    if (FBaseType == btyChar)
      *FData = static_cast<std::uint8_t>(wideToChar(first));
    else
      storeAs(FData, first);
  } else {
    storeText(sValue);
  }
}

void TTypedValue::setValue(std::u16string_view wsValue) {
  if (!FIsScalar)
    throw TypedValueError(
        "Attempt to write a scalar value to array or collection. setValue(WideString)");
  if (!inTypeSet(FBaseType, compatibleTypes[btyWString]))
    throw TypedValueError("Invalid type conversion in setValue(WideString)");
  if (isText(FBaseType)) {
    storeWText(wsValue);
  } else if (FBaseType == btyWChar) {
    if (!FData) FData = FInline;
    storeAs(FData, wsValue.empty() ? u'\0' : wsValue.front());
  } else {
    // The numeric, Boolean and char targets read the 8-bit form.
    std::string s = utf16To8(wsValue);
    try {
      setValue(std::string_view(s));
    } catch (const TypedValueError& e) {
      std::string msg = e.what();
      // Errors whose text starts with "Error converting" are rethrown as they are. Any other
      // refusal from the 8-bit path is reported under the WideString name.
      if (msg.rfind("Error converting", 0) == 0) throw;
      throw TypedValueError("Invalid type conversion in setValue(WideString)");
    }
  }
}

bool TTypedValue::setValue(const TTypedValue* srcValue) {
  if (!srcValue) return false;
  const TTypedValue& src = *srcValue;
  // btyDefined is compatible only with btyDefined. Every other pair is checked against the
  // compatibility set of the source's type.
  bool typesOk = (FBaseType == btyDefined || src.FBaseType == btyDefined)
                     ? (FBaseType == btyDefined && src.FBaseType == btyDefined)
                     : inTypeSet(FBaseType, compatibleTypes[src.FBaseType]);
  // Scalar and array shape must match exactly, so a record cannot take an array and a scalar
  // cannot take a container.
  if (FIsScalar != src.FIsScalar || FIsArray != src.FIsArray || !typesOk)
    throw TypedValueError("Incompatible assignment from " + src.FName + " to " + FName);
  if (FIsScalar) {
    if (isInteger(FBaseType))
      // A text is parsed in the width that writing it here takes: past 32 bits only into 8 bytes.
      setValue(isText(src.FBaseType) ? src.convertedInteger(FBaseType == btyInt8)
                                     : src.asInteger());
    else if (FBaseType == btySingle)
      setValue(src.asSingle());
    else if (FBaseType == btyDouble)
      setValue(src.asDouble());
    else if (FBaseType == btyBool)
      setValue(src.asBoolean());
    else if (FBaseType == btyWString)
      setValue(std::u16string_view(src.asUnicode()));
    else if (FBaseType != btyDefined)
      setValue(std::string_view(src.asString()));
    return true;
  }
  // Arrays are resized to the source's count first. Records keep their members and take the
  // source's fields by position, not by name, so members past the source's count get nullptr and
  // return false.
  if (FIsArray) setElementCount(src.memberCount());
  bool result = false;
  // The result is that of the last member only, and an empty container yields false.
  for (int i = 1; i <= memberCount(); ++i) {
    const TTypedValue* s = i <= src.memberCount() ? src.FMembers[i - 1].get() : nullptr;
    result = FMembers[i - 1]->setValue(s);
  }
  return result;
}

}  // namespace vdn
