// Ostra modules pass event parameters as variant-encoded records: every parameter p is a group
// of five fields p_name, p_numbytes, p_code, p_isarray and p_value. These helpers recognise such
// records, give the plain record they stand for, and convert values between the two forms.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/ddmlvalue.h"

namespace vdn {

// Events whose parameters Ostra modules send as "param1", "param2", ...: the plain names.
struct TKnownVariant {
  const char* Name;
  std::array<const char*, 9> fields;
};

// Index in the known-variant table, without regard to case; -1 when not there.
int knownVariantIndex(std::string_view eventName);
const TKnownVariant& knownVariant(int index);

// Whether a type is a record of n > 0 fields, n a multiple of 5, grouped as described above.
bool isVariantEncoded(const TTypedValue& type);
bool isVariantEncoded(std::string_view typeText);

// The type text of the plain record a variant-encoded type stands for: named as the declared
// type (or, without a name, after the event's short name), one field per group. Empty when the
// type is not variant-encoded.
std::string decodedVariantType(const TTypedValue& declared, std::string_view shortName);
std::string decodedVariantType(std::string_view declaredText, std::string_view shortName);

// The variant-encoded type text of a plain record type: five fields for every field.
std::string encodedVariantType(const TTypedValue& plain);

// The "_code" of a parameter: 2 for integers, 4 for reals, 8 for texts, 1 otherwise.
int variantCode(const TTypedValue& v);

// Field g of the plain value := the "_value" of group g of the encoded value.
void variantToPlain(const TTypedValue& encoded, TTypedValue& plain);
// Fills the encoded value from a plain one. With generation 7 and a known event name, the
// "_name" of a "param<i>" field is the known name, and that of an empty field is "".
void plainToVariant(const TTypedValue& plain, TTypedValue& encoded, int generation);

}  // namespace vdn
