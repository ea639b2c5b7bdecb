/*
 * Implements the production-feeding rule: the constructor declares its typed fields, the getters
 * turn stored integers into clamped enum values, and description, ruleText and asHTML render the
 * rule as plain text or an HTML table. The feeding kind is stored one higher than its enum value,
 * so setKind and Kind must stay paired, and the raw value is tested with knownKind before Kind
 * clamps it. The supplement fed is a child object, the only type createNewObj builds, and asHTML
 * embeds its table when the rule feeds anything.
 */
#include "farmsystem/gprodfeed.h"

#include "core/textformat.h"
#include "farmsystem/gsupplement.h"

namespace vdn {

namespace {

// Builds one two-cell table row with the label in a header cell.
std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

// Padded with a space on each side so it can sit between "available" and "DM" in the rule texts.
const char* greenOrTotal(bool green) { return green ? " green " : " total "; }

}  // namespace

TGProdFeed::TGProdFeed() {
  FItemCode = ikProdFeedingRule;
  initAttributes(std::string("<type name=\"production feeding rule\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"class\" kind=\"string\"/>"
                 "<field name=\"kind\" kind=\"integer4\"/>"
                 "<field name=\"feedlot\" kind=\"integer4\"/>"
                 "<field name=\"start\" kind=\"string\"/>"
                 "<field name=\"finish\" kind=\"string\"/>"
                 "<field name=\"stock_class\" kind=\"integer4\"/>"
                 "<field name=\"value\" kind=\"double\"/>"
                 "<field name=\"feeding_dm\" kind=\"double\"/>"
                 "<field name=\"feeding_green\" kind=\"boolean\"/>"
                 "<field name=\"return_dm\" kind=\"double\"/>"
                 "<field name=\"return_green\" kind=\"boolean\"/>"
                 "</type>");
}

// Subtracting 1 undoes the offset setKind adds; anything at or below pfFixed reads as pfFixed and
// anything at or above pfAdLib reads as pfAdLib, so a stored value too high for any kind still
// comes back as ad lib here.
TProdnFeedingType TGProdFeed::Kind() const {
  const auto k = getIntValue(field("kind")) - 1;
  if (k <= pfFixed) return pfFixed;
  return k >= pfAdLib ? pfAdLib : static_cast<TProdnFeedingType>(k);
}

// Unlike kind, feedlot and stock_class store the enum value itself; an out-of-range value falls
// back to flPaddock, which keeps the index into FeedLocNames in bounds.
TFeedLoc TGProdFeed::Place() const {
  const auto p = getIntValue(field("feedlot"));
  return p >= 0 && p < FEED_LOC_COUNT ? static_cast<TFeedLoc>(p) : flPaddock;
}

TFeedClass TGProdFeed::StockClass() const {
  const auto c = getIntValue(field("stock_class"));
  return c >= 0 && c < FEED_CLASS_COUNT ? static_cast<TFeedClass>(c) : fcAll;
}

std::string TGProdFeed::placeName() const {
  return FeedLocNames[static_cast<std::size_t>(Place())];
}
std::string TGProdFeed::stockName() const { return feedClassName(StockClass(), EntClass()); }

// With the amount left at 0 the default is a fixed rule that feeds nothing, so description reports
// No feeding and ruleText returns none.
void TGProdFeed::setToDefault() {
  setKind(pfFixed);
  setPlace(flPaddock);
  setStartDate(packDate(1, 1, 0));
  setFinishDate(packDate(31, 12, 0));
  setStockClass(fcAll);
  setAmountOrWeight(0.0);
  setFeedingDM(0.0);
  setReturnDM(0.0);
  setFeedingGreen(false);
  setReturnGreen(true);
}

// Only supplements can be created; any other code throws FarmSystemError.
std::unique_ptr<TSownfieldObject> TGProdFeed::createNewObj(int iItemCode) {
  if (iItemCode == ikSupplement) return std::make_unique<TGSupplement>();
  throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                        " in createNewItem()");
}

TypeSet TGProdFeed::shouldContain() const {
  TypeSet t;
  t.set(ikSupplement);
  return t;
}

namespace {

// A stored kind above the three feeding kinds feeds nothing (0 and below read as fixed).
bool knownKind(int stored) { return stored <= pfAdLib + 1; }

}  // namespace

std::string TGProdFeed::description() const {
  if (Empty) return {};
  std::string s = "Production feeding: " + Name() + "\r\nStock Class: " + GetEntClassStr();
  // A description of one character or none is left out.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n";
  const double v = AmountOrWeight();
  // Tested on the raw stored value because Kind would turn a value above ad lib into pfAdLib.
  if (!knownKind(getIntValue(field("kind")))) return s + "\r\nNo feeding.";
  // The value field means kg per head for fixed feeding and a target live weight for controlled
  // feeding.
  switch (Kind()) {
    case pfControlled:
      s += "\r\nFeed: " + stockName() + "\r\nIn: " + placeName() + "\r\nFrom: " + StartDateStr() +
           "\r\nTarget live weight: " + formatGeneral(v) + " kg\r\nOn: " + FinishDateStr();
      break;
    case pfFixed:
      // A zero or negative fixed amount is reported as no feeding.
      if (v > 0) {
        s += "\r\nFixed amount: " + formatGeneral(v) + " kg/head\r\nTo: " + stockName() +
             "\r\nIn: " + placeName() + "\r\nFrom: " + StartDateStr() + " to " + FinishDateStr();
      } else {
        s += "\r\nNo feeding.";
      }
      break;
    case pfAdLib:
      s += "\r\nFeed: " + stockName() + "\r\nIn: " + placeName() + "\r\nFrom: " + StartDateStr() +
           " to " + FinishDateStr() + "\r\nStart feeding when available" +
           greenOrTotal(FeedingGreen()) + "DM < " + formatReal("4.0f", FeedingDM()) + " kg/ha" +
           "\r\nEnd feeding when available" + greenOrTotal(ReturnGreen()) + "DM > " +
           formatReal("4.0f", ReturnDM()) + " kg/ha";
      break;
  }
  return s;
}

std::string TGProdFeed::ruleText() const {
  const double v = AmountOrWeight();
  if (!knownKind(getIntValue(field("kind")))) return "none";
  switch (Kind()) {
    case pfFixed:
      if (v > 0)
        return "Fixed amount of " + formatReal("5.2f", v) + " kg/d" + " to " + stockName() +
               " in " + placeName() + " from " + StartDateStr() + " to " + FinishDateStr();
      return "none";
    case pfControlled:
      return "Target, from " + StartDateStr() + " to read " + formatReal("4.1f", v) + " kg" +
             " on " + FinishDateStr();
    // This text goes into HTML, so it uses entities for the comparison signs and carries italic
    // and line-break markup of its own.
    case pfAdLib:
      return "<i>Ad libitum</i>, in " + placeName() + " from " + StartDateStr() + " to " +
             FinishDateStr() + "<br />Start feeding when available" + greenOrTotal(FeedingGreen()) +
             "DM &lt; " + formatReal("4.0f", FeedingDM()) + " kg/ha" +
             "<br />End feeding when available" + greenOrTotal(ReturnGreen()) + "DM &gt; " +
             formatReal("4.0f", ReturnDM()) + " kg/ha";
  }
  // Reached when Kind holds a value none of the cases handle.
  return "none";
}

std::string TGProdFeed::asHTML(bool bRecurse, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("production", ItemType(), Name());
  if (Descr().size() > 1) s += row("Description ", htmlEscape(Descr()));
  const std::string rule = ruleText();
  s += row("Feeding rule", rule);
  // The supplement row needs recursion and a rule that feeds something, since the rule text is
  // compared with the exact text none; only the first supplement found is shown.
  if (bRecurse && rule != "none")
    if (const TSownfieldObject* supp = findFirstObjectOfType(ikSupplement, true))
      s += row("Supplement", supp->asHTML(true));
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
