/*
 * Builds repository items from the text of their XML elements. Each derived constructor sets its
 * item type and then reads its own fields with the matching parser. Folders and code fragments
 * take a name and lines. Components take their identity, whether they are active, whether they
 * hold child components, and their init values. Report items load a plan through the report type.
 * A component owns its init values in propertyList, and getInitSection writes them back as XML
 * unless the component holds native init text.
 */
#include "gui/repositem.h"

#include "core/compparser.h"
#include "farmsystem/greport.h"
#include "gui/fldrpsr.h"

namespace vdn {

namespace {

constexpr const char* CRLF = "\r\n";

std::string blanks(int n) {
  // Zero or a negative count gives no blanks, so indent arithmetic never has to be clamped by
  // callers.
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

}  // namespace

TReposItem::TReposItem(std::string_view /*elementText*/, TReposItem* parent) : parentItem(parent) {}

TReposItem::~TReposItem() = default;

TFolderItem::TFolderItem(std::string_view elementText, TReposItem* parent)
    : TReposItem(elementText, parent) {
  FItemType = "folder";
  TFolderParser parser(elementText);
  FName = parser.Name();
  parser.getNotes(FNotes);
}

TCompItem::TCompItem(std::string_view elementText, TReposItem* parent)
    : TReposItem(elementText, parent) {
  FItemType = "component";
  TCompParser parser(elementText, "repository");
  FName = parser.InstanceName();
  FExecutable = parser.Executable();
  FClass = parser.CompClass();
  FVersion = parser.Version();
  FActive = parser.isActive();
  // A component whose element holds a child component element is a system.
  FSystem = parser.firstChildCompNode(parser.rootNode()) != XMLNode();
  // When no class is given, the "name" attribute of the element's "context" child supplies it.
  if (FClass.empty()) {
    XMLNode context = TXMLParser(parser.rootNode()).firstElementChild(parser.rootNode(), "context");
    FClass = TXMLParser::getAttrValue(context, "name");
  }
  initFromInitSection(parser);
}

TCompItem::~TCompItem() = default;

bool TCompItem::initFromInitSection(TCompParser& parsed) {
  bool found = false;
  // The parser numbers init values from 1 to initCount().
  for (int i = 1; i <= parsed.initCount(); ++i) {
    auto value = std::make_unique<TSDMLValue>(parsed.initText(i), "");
    found = true;
    // A repeated name overwrites the value already held, so each name appears once: two "rules"
    // inits leave one entry holding the second.
    if (TSDMLValue* held = getInitByName(value->name())) {
      held->copyFrom(value.get());
    } else {
      propertyList.push_back(std::move(value));
    }
  }
  // Native init text is taken only when the element has no init values, the parser reports
  // IsOstra, and the text is not empty.
  if (parsed.initCount() == 0 && parsed.IsOstra() && !parsed.InitDataText().empty()) {
    FInitText = parsed.InitDataText();
    if (parsed.SeqEventNode()) FSeqEventText = TXMLParser::getNodeCode(parsed.SeqEventNode());
    found = true;
  }
  return found;
}

std::string TCompItem::getInitSection(int indent) const {
  // Native text is returned as it stands, and the indent is ignored.
  if (!FInitText.empty()) return FInitText;
  const bool lines = indent >= 0;
  const char* nl = lines ? CRLF : "";
  // With indent 2 the tags get 6 blanks and the values start at 8 in steps of 2, each line ending
  // in CR LF; with -1 every newline is "" and the section is one line.
  std::string s = (lines ? blanks(indent + 4) : std::string()) + "<initsection>" + nl;
  for (const auto& v : propertyList)
    s += (lines ? v->getText(*v, indent + 6, 2) : v->getText(*v, -1, 0)) + nl;
  s += (lines ? blanks(indent + 4) : std::string()) + "</initsection>" + nl;
  return s;
}

TSDMLValue* TCompItem::getInit(int index) const {
  if (index < 1 || index > initCount()) return nullptr;
  return propertyList[static_cast<std::size_t>(index - 1)].get();
}

TSDMLValue* TCompItem::getInitByName(std::string_view name) const {
  for (const auto& v : propertyList)
    if (v->name() == name) return v.get();
  return nullptr;
}

TReportItem::TReportItem(std::string_view elementText, TReposItem* parent)
    : TReposItem(elementText, parent) {
  FItemType = "report";
  try {
    TRepositoryParser parser(elementText, "repository report");
    XMLNode node = parser.firstElementChild(parser.rootNode(), "node");
    auto report = std::make_unique<TGReport>();
    // With no "node" child the item keeps an empty plan and an empty name, and it is not treated
    // as a failure.
    if (node) {
      report->loadFromXML(TXMLParser::getNodeCode(node));
      FName = report->Name();
    }
    FReport = std::move(report);
  } catch (const std::exception&) {
    // A plan that cannot be read leaves the item without one.
    FReport.reset();
    FName.clear();
  }
}

TReportItem::~TReportItem() = default;

void TReportItem::setItemName(std::string_view name) {
  FName = name;
  // Renaming the item also renames its plan, so the XML saved later carries the new name.
  if (FReport) FReport->setName(name);
}

std::string TReportItem::asSDML() const {
  return FReport ? FReport->saveToXML(true) : std::string();
}

std::string TReportItem::asHTML() const { return FReport ? FReport->asHTML(true) : std::string(); }

TCodeItem::TCodeItem(std::string_view elementText, TReposItem* parent)
    : TReposItem(elementText, parent) {
  FItemType = "code";
  TCodeParser parser(elementText);
  FName = parser.Name();
  parser.getCode(FCode);
}

}  // namespace vdn
