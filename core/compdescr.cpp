/*
 * Builds the typed descriptions of a component from its description XML. TComponentDescrParser
 * reads the component's header fields and hands out the XML of each property, driver and event
 * element. Each of those texts goes to the matching TCompProperty, TCompDriver or TCompEvent
 * constructor, which parses it through readEntry into a DescrEntry and then builds its typed value
 * from the entry's type text. Failures in those steps leave as DescrError naming the kind and,
 * once it is known, the entry.
 */
#include "core/compdescr.h"
#include "core/stdstrng.h"

#include <charconv>
#include <vector>

namespace vdn {

// The attributes and texts of one entry, read before the typed value exists so that the base-class
// initialiser can take typeText and failures can name the entry.
struct DescrEntry {
  std::string kind;  // "property", "driver" or "event", for messages
  std::string name;
  std::string descr;
  std::string fullDescr;
  std::string typeText;
  std::string access;
  std::string init;
  std::string minsrc;
  std::string maxsrc;
  std::string eventKind;
  // Only events use it: it stays true until a field or element child is found.
  bool isEmpty = true;
};

namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Gives an empty node when no child matches, which getText and empty() then receive.
XMLNode firstNamedChild(XMLNode node, std::string_view name) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (TXMLParser::isElement(c, name)) {
      return c;
    }
  }
  return {};
}

// Reads what an entry holds besides its type; the type text is the entry's first "type" child,
// or for an event the record made from its fields.
DescrEntry readEntry(std::string_view sXML, std::string_view kind) {
  DescrEntry e;
  e.kind = kind;
  TXMLParser p(sXML);
  // The entry's name is not known yet, so the message names only the kind.
  if (!p.parseOK()) {
    throw DescrError("Cannot create " + e.kind + ": " + p.parseError());
  }
  XMLNode top = p.rootNode();
  e.name = TXMLParser::getAttrValue(top, "name");
  e.descr = TXMLParser::getAttrValue(top, "descr");
  e.fullDescr = TXMLParser::getText(firstNamedChild(top, "description"));
  e.access = TXMLParser::getAttrValue(top, "access");
  e.init = TXMLParser::getAttrValue(top, "init");
  e.minsrc = TXMLParser::getAttrValue(top, "minsrc");
  e.maxsrc = TXMLParser::getAttrValue(top, "maxsrc");
  e.eventKind = TXMLParser::getAttrValue(top, "kind");

  if (kind == "event") {
    std::string fields;
    for (XMLNode c = top.first_child(); c; c = c.next_sibling()) {
      // Every field child is kept as its XML text, in document order, inside the record type.
      if (TXMLParser::isElement(c, "field")) {
        fields += TXMLParser::getNodeCode(c);
        e.isEmpty = false;
      }
    }
    XMLNode element = firstNamedChild(top, "element");
    // Without fields, an element child becomes one array field named ParamArray holding that
    // element.
    if (e.isEmpty && !element.empty()) {
      e.isEmpty = false;
      fields = "<field name=\"ParamArray\" kind=\"defined\" array=\"T\">" +
               TXMLParser::getNodeCode(element) + "</field>";
    }
    // The kind is written out: an absent kind means "defined", and saying so keeps every
    // reader of the type text on the record form.
    e.typeText = "<type kind=\"defined\">" + fields + "</type>";
  } else {
    XMLNode type = firstNamedChild(top, "type");
    if (type.empty()) {
      // Properties and drivers need a type; the first type child is used as written.
      throw DescrError("Cannot create " + e.kind + " " + quoted(e.name) + ": it has no type");
    }
    e.typeText = TXMLParser::getNodeCode(type);
  }
  return e;
}

[[noreturn]] void rethrowNamed(const DescrEntry& e, const std::exception& cause) {
  throw DescrError("Cannot create " + e.kind + " " + quoted(e.name) + ": " + cause.what());
}

// A source count: 1 when blank, else a decimal integer.
std::int32_t sourceCount(const DescrEntry& e, std::string_view attr, const std::string& text) {
  // e.g. "" or blanks give 1, " +3 " gives 3, and "2.5" raises DescrError naming the attribute and
  // the driver.
  std::string_view t = blanksTrimmedView(text);
  if (t.empty()) {
    return 1;
  }
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (*first == '+') {
    ++first;
  }
  std::int32_t n = 0;
  auto [end, ec] = std::from_chars(first, last, n);
  if (first == last || ec != std::errc() || end != last) {
    throw DescrError("'" + text + "' is not a valid integer value for " + std::string(attr) +
                     " of driver " + quoted(e.name));
  }
  return n;
}

// Every scalar that has a default takes the default's data; arrays and records pass it on.
void applyDefaults(TTypedValue& value) {
  // A scalar has no members; only a TInitValue with a default copies it, and other scalars are
  // left as they are.
  if (value.isScalar()) {
    auto* init = dynamic_cast<TInitValue*>(&value);
    if (init != nullptr && init->getDefault() != nullptr) {
      init->copyFrom(init->getDefault());
    }
    return;
  }
  // Members are numbered from 1.
  for (int i = 1; i <= value.memberCount(); ++i) {
    applyDefaults(*value.getMember(i));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TComponentDescrParser

TComponentDescrParser::TComponentDescrParser(std::string_view SDML, std::string_view source)
    : TXMLParser(SDML) {
  if (!parseOK()) {
    std::string msg = "Invalid component description";
    // source, when given, tells in the message where the text came from.
    if (!source.empty()) {
      msg += " of " + std::string(source);
    }
    throw DescrError(msg + ": " + parseError());
  }
  XMLNode top = rootNode();
  Fexecutable = getText(firstNamedChild(top, "executable"));
  Fclassname = getText(firstNamedChild(top, "class"));
  FWrapper = getText(firstNamedChild(top, "componentinterface"));
  std::string name = getAttrValue(top, "name");
  // A name attribute on the root overrides the class element's text.
  if (!name.empty()) {
    Fclassname = name;
  }
  Fversion = getText(firstNamedChild(top, "version"));
  Fauthor = getText(firstNamedChild(top, "author"));
  // The system element only has to be present; its content is not read.
  FisSystem = !firstNamedChild(top, "system").empty();
}

std::string TComponentDescrParser::firstProperty() {
  return getNodeCode(firstElementChild(rootNode(), "property"));
}

std::string TComponentDescrParser::nextProperty() {
  // Searches from currentNode(), not from the root, so the result depends on the node the parser
  // currently holds.
  return getNodeCode(nextElementSibling(currentNode(), "property"));
}

std::string TComponentDescrParser::firstDriver() {
  return getNodeCode(firstElementChild(rootNode(), "driver"));
}

std::string TComponentDescrParser::nextDriver() {
  return getNodeCode(nextElementSibling(currentNode(), "driver"));
}

std::string TComponentDescrParser::firstEvent() {
  return getNodeCode(firstElementChild(rootNode(), "event"));
}

std::string TComponentDescrParser::nextEvent() {
  return getNodeCode(nextElementSibling(currentNode(), "event"));
}

// ---------------------------------------------------------------------------------------------
// TCompProperty

TCompProperty::TCompProperty(std::string_view sXML) : TCompProperty(readEntry(sXML, "property")) {}

// The function-try-block also catches failures of TInitValue's constructor on the type text.
TCompProperty::TCompProperty(const DescrEntry& entry) try : TInitValue(entry.typeText, "") {
  setName(entry.name);
  sDescr = entry.descr;
  // "both" gives read and write, "read" or an absent access read only, "write" write only; any
  // other value sets neither flag here.
  if (entry.access == "both") {
    bRead = true;
    bWrite = true;
  } else if (entry.access == "read" || entry.access.empty()) {
    bRead = true;
  } else if (entry.access == "write") {
    bWrite = true;
  }
  if (entry.init == "T") {
    bInit = true;
    // With init="T", each scalar starts out at its default value.
    applyDefaults(*this);
  }
  sFullDescr = entry.fullDescr;
} catch (const DescrError&) {
  // A DescrError already names its entry and passes through unchanged; any other exception is
  // wrapped once with the kind and name.
  throw;
} catch (const std::exception& e) {
  rethrowNamed(entry, e);
}

// Copies only the typed value; the flags and descriptions are not set here.
TCompProperty::TCompProperty(const TTypedValue& typedValue) : TInitValue(typedValue) {}

// Copies the typed value and then each flag and description.
TCompProperty::TCompProperty(const TCompProperty& bluePrintValue)
    : TInitValue(static_cast<const TTypedValue&>(bluePrintValue)),
      bRead(bluePrintValue.bRead),
      bWrite(bluePrintValue.bWrite),
      bInit(bluePrintValue.bInit),
      sDescr(bluePrintValue.sDescr),
      sFullDescr(bluePrintValue.sFullDescr) {}

// ---------------------------------------------------------------------------------------------
// TCompDriver

TCompDriver::TCompDriver(std::string_view sXML) : TCompDriver(readEntry(sXML, "driver")) {}

TCompDriver::TCompDriver(const DescrEntry& entry) try : TDDMLValue(entry.typeText, "") {
  setName(entry.name);
  sDescr = entry.descr;
  // Each count is 1 when its attribute is blank; an invalid count raises DescrError from
  // sourceCount.
  iMinConn = sourceCount(entry, "minsrc", entry.minsrc);
  iMaxConn = sourceCount(entry, "maxsrc", entry.maxsrc);
  sFullDescr = entry.fullDescr;
} catch (const DescrError&) {
  throw;
} catch (const std::exception& e) {
  rethrowNamed(entry, e);
}

// Copies the current connection count as well as the limits.
TCompDriver::TCompDriver(const TCompDriver& bluePrintValue)
    : TDDMLValue(static_cast<const TTypedValue&>(bluePrintValue)),
      iMinConn(bluePrintValue.iMinConn),
      iMaxConn(bluePrintValue.iMaxConn),
      iConnCount(bluePrintValue.iConnCount),
      sDescr(bluePrintValue.sDescr),
      sFullDescr(bluePrintValue.sFullDescr) {}

// ---------------------------------------------------------------------------------------------
// TCompEvent

TCompEvent::TCompEvent(std::string_view sXML) : TCompEvent(readEntry(sXML, "event")) {}

TCompEvent::TCompEvent(const DescrEntry& entry) try : TDDMLValue(entry.typeText, "") {
  bIsEmpty = entry.isEmpty;
  setName(entry.name);
  // An event without a kind attribute is "published".
  sKind = entry.eventKind.empty() ? "published" : entry.eventKind;
  sDescr = entry.descr;
  sFullDescr = entry.fullDescr;
  order = 0;
} catch (const DescrError&) {
  throw;
} catch (const std::exception& e) {
  rethrowNamed(entry, e);
}

TCompEvent::TCompEvent(const TCompEvent& bluePrintValue)
    : TDDMLValue(static_cast<const TTypedValue&>(bluePrintValue)),
      sKind(bluePrintValue.sKind),
      bIncSequence(bluePrintValue.bIncSequence),
      order(bluePrintValue.order),
      sDescr(bluePrintValue.sDescr),
      sFullDescr(bluePrintValue.sFullDescr),
      bIsEmpty(bluePrintValue.bIsEmpty) {}

}  // namespace vdn
