/*
 * Recognises and converts variant-encoded records, in which parameter g occupies the five members
 * 5g-4 through 5g: name, numbytes, code, isarray and value. isVariantEncoded checks this grouping
 * through groupPrefix. The decode and encode functions write type text for the plain and encoded
 * shapes. variantToPlain and plainToVariant copy values by group position. KNOWN_VARIANTS maps
 * positional "param<g>" names to plain field names for the events it lists.
 */
#include "components/translator/translate_variant.h"

#include "components/translator/translate_values.h"
#include "core/stdstrng.h"
#include "core/typeval.h"

namespace vdn {

namespace {

// Plain names are listed by position. Unused slots of the 9-slot array are null, and the lookups
// below test a slot before using it.
const TKnownVariant KNOWN_VARIANTS[] = {
    {"new_solute", {"sender", "sender_id", "solute_names"}},
    {"n_balance",
     {"sender", "sender_id", "nh4_transform_net", "no3_transform_net", "dlt_nh4_net",
      "dlt_no3_net"}},
    {"c_balance", {"sender", "sender_id", "dlt_oc", "dlt_om"}},
    {"irrigated", {"sender", "sender_id", "amount"}},
    {"add_roots", {"dlt_fom_type", "dlt_fom_wt", "dlt_fom_n", "dlt_fom_p"}},
    {"incorp_fom", {"dlt_fom_type", "dlt_fom_wt", "dlt_fom_n", "dlt_fom_p"}},
    {"sow",
     {"crop_class", "cultivar", "plants", "sowing_depth", "row_spacing", "skipplant", "skiprow"}},
    {"crop_chopped",
     {"crop_type", "dm_type", "dlt_crop_dm", "dlt_dm_n", "dlt_dm_p", "fraction_to_residue"}},
    {"kill_stem", {"plants"}},
    {"harvest", {"remove"}},
    {"tillage", {"type", "f_incorp", "tillage_depth"}},
};

// The order matches the members that follow p_name in each group, at offsets +1 to +4.
const char* const SUFFIXES[] = {"_numbytes", "_code", "_isarray", "_value"};

std::string shortOf(std::string_view name) {
  // Returns the text after the last dot, for example "paddock.sow" becomes "sow". A name without a
  // dot is returned whole.
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// The prefix p of group g (from 1), or "" when the group does not follow the pattern.
std::string groupPrefix(const TTypedValue& type, int g) {
  // Group g starts at member 5g-4, so g=2 starts at member 6. The name must be longer than "_name"
  // so that the prefix is not empty.
  const std::string& first = type.getMember(5 * g - 4)->name();
  const std::string tail = "_name";
  if (first.size() <= tail.size() ||
      first.compare(first.size() - tail.size(), tail.size(), tail) != 0)
    return {};
  const std::string p = first.substr(0, first.size() - tail.size());
  for (int k = 0; k < 4; ++k)
    if (type.getMember(5 * g - 3 + k)->name() != p + SUFFIXES[k]) return {};
  return p;
}

std::string fieldText(const std::string& name, const TTypedValue& like) {
  // Copies the whole type body of `like`, so arrays and records keep their shape in the type text.
  return "<field name=\"" + escapeXMLValue(name, true) + "\"" + writeTypeBody(like) + "</field>";
}

std::string scalarField(const std::string& name, const char* kind) {
  return "<field name=\"" + escapeXMLValue(name, true) + "\" kind=\"" + kind + "\"/>";
}

std::string typeOpen(const std::string& name) {
  return name.empty() ? std::string("<type>")
                      : "<type name=\"" + escapeXMLValue(name, true) + "\">";
}

void copyValue(const TTypedValue& from, TTypedValue& to) {
  try {
    to.setValue(from);
  } catch (const std::exception& e) {
    throw TranslatorError("Translator: cannot convert \"" + from.name() + "\" to \"" + to.name() +
                          "\": " + e.what());
  }
}

}  // namespace

int knownVariantIndex(std::string_view eventName) {
  for (std::size_t i = 0; i < std::size(KNOWN_VARIANTS); ++i)
    if (sameTextIgnoringCase(eventName, KNOWN_VARIANTS[i].Name)) return static_cast<int>(i);
  return -1;
}

const TKnownVariant& knownVariant(int index) {
  // No bounds check is made, so callers pass an index that knownVariantIndex returned as
  // non-negative.
  return KNOWN_VARIANTS[static_cast<std::size_t>(index)];
}

bool isVariantEncoded(const TTypedValue& type) {
  if (!type.isRecord()) return false;
  const int n = type.memberCount();
  // Zero members, or a count that is not a multiple of 5, is rejected before groupPrefix indexes
  // any member.
  if (n == 0 || n % 5 != 0) return false;
  for (int g = 1; g <= n / 5; ++g)
    if (groupPrefix(type, g).empty()) return false;
  return true;
}

bool isVariantEncoded(std::string_view typeText) {
  try {
    TDDMLValue type(typeText, "");
    return isVariantEncoded(type);
  } catch (const std::exception&) {
    return false;
  }
}

std::string decodedVariantType(const TTypedValue& declared, std::string_view shortName) {
  if (!isVariantEncoded(declared)) return {};
  const int known = knownVariantIndex(shortName);
  // An unnamed declared type takes the event's short name.
  std::string text = typeOpen(declared.name().empty() ? std::string(shortName) : declared.name());
  for (int g = 1; g <= declared.memberCount() / 5; ++g) {
    std::string name = groupPrefix(declared, g);
    // Only a "param<g>" name at its own position is renamed. For example, group 1 of irrigated
    // named "param1" becomes "sender", while a null slot or any other name is kept.
    if (known >= 0 && name == "param" + std::to_string(g)) {
      const char* plain =
          g <= 9 ? knownVariant(known).fields[static_cast<std::size_t>(g - 1)] : nullptr;
      if (plain) name = plain;
    }
    // The plain field takes the type of the group's value member, which is member 5g.
    text += fieldText(name, *declared.getMember(5 * g));
  }
  return text + "</type>";
}

std::string decodedVariantType(std::string_view declaredText, std::string_view shortName) {
  TDDMLValue declared(declaredText, "");
  return decodedVariantType(declared, shortName);
}

std::string encodedVariantType(const TTypedValue& plain) {
  std::string text = typeOpen(plain.name());
  for (int i = 1; i <= plain.memberCount(); ++i) {
    const TTypedValue& m = *plain.getMember(i);
    // Emits the five fields in the order that groupPrefix checks, with the value field keeping m's
    // full type.
    text += scalarField(m.name() + "_name", "string") +
            scalarField(m.name() + "_numbytes", "integer4") +
            scalarField(m.name() + "_code", "integer4") +
            scalarField(m.name() + "_isarray", "boolean") + fieldText(m.name() + "_value", m);
  }
  return text + "</type>";
}

int variantCode(const TTypedValue& v) { return variantTypeCode(v.baseType()); }

void variantToPlain(const TTypedValue& encoded, TTypedValue& plain) {
  // Values are copied by position alone, and encoded groups beyond the plain field count are
  // ignored.
  if (!plain.isRecord() || encoded.memberCount() < 5 * plain.memberCount())
    throw TranslatorError("Translator: \"" + encoded.name() + "\" does not hold the fields of \"" +
                          plain.name() + "\"");
  for (int g = 1; g <= plain.memberCount(); ++g)
    copyValue(*encoded.getMember(5 * g), *plain.getMember(g));
}

void plainToVariant(const TTypedValue& plain, TTypedValue& encoded, int generation) {
  if (!plain.isRecord() || encoded.memberCount() < 5 * plain.memberCount())
    throw TranslatorError("Translator: \"" + encoded.name() + "\" cannot hold the fields of \"" +
                          plain.name() + "\"");
  const int known = knownVariantIndex(shortOf(plain.name()));
  for (int i = 1; i <= plain.memberCount(); ++i) {
    const TTypedValue& m = *plain.getMember(i);
    std::string name = m.name();
    if (generation == 7 && known >= 0) {
      // In generation 7, empty arrays and records are sent with an empty name.
      if ((m.isArray() || m.isRecord()) && m.memberCount() == 0)
        name.clear();
      else if (name == "param" + std::to_string(i) && i <= 9 &&
               knownVariant(known).fields[static_cast<std::size_t>(i - 1)])
        name = knownVariant(known).fields[static_cast<std::size_t>(i - 1)];
    }
    encoded.getMember(5 * i - 4)->setValue(name);
    // The numbytes field is the member's size plus 5, so a 4-byte value gives 9.
    encoded.getMember(5 * i - 3)->setValue(static_cast<std::int64_t>(m.sizeBytes() + 5));
    encoded.getMember(5 * i - 2)->setValue(static_cast<std::int64_t>(variantCode(m)));
    encoded.getMember(5 * i - 1)->setValue(m.isArray());
    copyValue(m, *encoded.getMember(5 * i));
  }
}

}  // namespace vdn
