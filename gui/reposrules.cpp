/*
 * Window-free rules that turn a node's kind, its repository's write right, and the clipboard or
 * drag contents into menu states, drop decisions, images, pages and texts. An item's kind comes
 * from its type string or from its dynamic class. Management-rule and output components are
 * recognised by the file name of their library. reposPageContent and reposTakeEditedText are the
 * two directions of one page mapping: one fills a page from an item, the other writes the edited
 * text back through reposEditorLines.
 */
#include "gui/reposrules.h"

#include "core/dynlib.h"
#include "core/stdstrng.h"
#include "gui/cwclip.h"
#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <exception>

namespace vdn {

TReposPopupState reposPopupState(const TReposNodeInfo& node, const TReposClipboardKinds& clip) {
  TReposPopupState s;
  // A node of no kind keeps every command hidden or disabled, because all the state defaults are
  // false.
  if (node.kind == TReposNodeKind::None) return s;
  // On a root, only folders can be pasted, and saving, pasting and new folders all need a writable
  // repository.
  if (node.isRoot()) {
    s.openFileVisible = s.saveVisible = true;
    s.saveEnabled = node.writableRepository;
    s.newFolder = node.writableRepository;
    s.paste = node.writableRepository && clip.folder;
    return s;
  }
  const bool editable = node.editable();
  // Copy is offered on every item, even in a read-only repository; cut, delete and rename need it
  // editable.
  s.copy = true;
  s.cut = s.del = s.rename = editable;
  if (node.kind == TReposNodeKind::Folder) {
    s.newFolder = s.newCode = editable;
    // A folder takes a paste of any item kind.
    s.paste = editable && (clip.folder || clip.report || clip.component || clip.code);
    s.pasteAsScriptVisible = editable && clip.text;
  } else if (node.kind == TReposNodeKind::Component && node.system) {
    s.paste = editable && clip.component;
    s.pasteAsScriptVisible = editable && clip.text;
  }
  return s;
}

const std::vector<TReposCommand>& reposTreeCommands() {
  // The list is static so the returned reference stays valid, and its order matches
  // reposCommandStates entry for entry.
  static const std::vector<TReposCommand> commands = {
      {"miOpenfile", "Open file...", "", false},
      {"miSave", "Save", "Ctrl+S", false},
      {"miCut", "Cu&t", "Ctrl+X", true},
      {"miCopy", "&Copy", "Ctrl+C", false},
      {"miPaste", "&Paste", "Ctrl+V", false},
      {"miPasteAsScript", "Paste as Management script", "", false},
      {"Rename1", "Rename", "", false},
      {"miDelete", "&Delete", "Ctrl+Del", false},
      {"miNewFolder", "New &Folder", "", true},
      {"NewCodefragment1", "New Code fragment", "", false},
  };
  return commands;
}

std::vector<TReposCommandState> reposCommandStates(const TReposPopupState& s) {
  // Only Open file, Save and Paste as script can be hidden; Open file is always enabled when
  // shown.
  return {{"miOpenfile", s.openFileVisible, true},
          {"miSave", s.saveVisible, s.saveEnabled},
          {"miCut", true, s.cut},
          {"miCopy", true, s.copy},
          {"miPaste", true, s.paste},
          {"miPasteAsScript", s.pasteAsScriptVisible, true},
          {"Rename1", true, s.rename},
          {"miDelete", true, s.del},
          {"miNewFolder", true, s.newFolder},
          {"NewCodefragment1", true, s.newCode}};
}

std::vector<TReposCommandState> reposScriptCommandStates(bool selection, bool clipboardText) {
  return {{"Cut1", true, selection}, {"Copy1", true, selection}, {"Paste1", true, clipboardText}};
}

bool reposAcceptsDrop(const TReposNodeInfo& target, const TReposDragInfo& drag) {
  if (!target.editable()) return false;
  const bool folder = target.kind == TReposNodeKind::Folder;
  const bool comp = target.kind == TReposNodeKind::Component;
  switch (drag.kind) {
    case TReposDragKind::SimComponent:
      // A component dragged from a simulation onto a non-system component is accepted only when
      // the two classes are equal, for example both empty or both "X".
      return folder || (comp && (target.system || target.compClass == drag.compClass));
    case TReposDragKind::SimReport:
      return folder;
    case TReposDragKind::ReposItem: {
      const bool item =
          drag.itemKind == TReposNodeKind::Folder || drag.itemKind == TReposNodeKind::Component ||
          drag.itemKind == TReposNodeKind::Report || drag.itemKind == TReposNodeKind::Code;
      // Within one tree, a node cannot be dropped onto itself or onto anything below it; drags
      // from another tree skip this check.
      if (!item || (drag.sameTree && drag.targetInDragged)) return false;
      if (folder) return true;
      // Besides folders, only a system component accepts a dropped item, and only a component.
      return comp && target.system && drag.itemKind == TReposNodeKind::Component;
    }
    case TReposDragKind::None:
      break;
  }
  return false;
}

std::vector<std::string> reposEditorLines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The three-byte separator becomes LF; i moves past its other two bytes, and the loop's
    // increment steps past the first.
    if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      t += '\n';
      i += 2;
    } else {
      t += text[i];
    }
  }
  std::string cur;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A CR counts only before an LF: "a\r\nb\n" gives ["a","b"], while "a\rb" stays one line with
    // the CR kept in it.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
    if (t[i] == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += t[i];
    }
  }
  // A final line break does not start another line.
  if (t.back() != '\n') lines.push_back(std::move(cur));
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  // Lines get no separator after the last one, and an empty vector gives "".
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
  return s;
}

std::string joinLinesCRLF(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
  return s;
}

TReposNodeKind reposKindOfType(std::string_view t) {
  if (t == "folder") return TReposNodeKind::Folder;
  if (t == "component") return TReposNodeKind::Component;
  if (t == "report") return TReposNodeKind::Report;
  if (t == "code") return TReposNodeKind::Code;
  return TReposNodeKind::None;
}

const char* reposMimeOfType(std::string_view kind) {
  if (kind == "folder") return kMimeCwReposFolder;
  if (kind == "report") return kMimeCwReposReport;
  if (kind == "code") return kMimeCwCode;
  // Any other kind, including an unknown one, goes on the clipboard as a component.
  return kMimeCwComp;
}

int reposItemImage(TReposNodeKind kind, bool managerComponent) {
  switch (kind) {
    case TReposNodeKind::Component:
      return managerComponent ? kReposImgManager : kReposImgComponent;
    case TReposNodeKind::Report:
      return kReposImgReport;
    case TReposNodeKind::Code:
      return kReposImgCode;
    default:
      // Folders, roots and None all get the closed folder; this function never returns the
      // open-folder or root image.
      return kReposImgClosedFolder;
  }
}

TReposPage reposPageFor(TReposNodeKind kind, bool managerComponent) {
  switch (kind) {
    case TReposNodeKind::Report:
      return TReposPage::report;
    case TReposNodeKind::Folder:
      return TReposPage::notes;
    case TReposNodeKind::Code:
      return TReposPage::script;
    case TReposNodeKind::Component:
      // A management-rule component is edited as a script, and other components on the properties
      // page.
      return managerComponent ? TReposPage::script : TReposPage::properties;
    default:
      return TReposPage::repository;
  }
}

TReposNodeKind reposKindOfItem(const TReposItem* item) {
  return item ? reposKindOfType(item->ItemType()) : TReposNodeKind::None;
}

bool reposIsManagerItem(const TReposItem* item) {
  const auto* comp = dynamic_cast<const TCompItem*>(item);
  return comp && isManagerLibrary(comp->Executable());
}

int reposImageOfItem(const TReposItem* item) {
  return reposItemImage(reposKindOfItem(item), reposIsManagerItem(item));
}

TReposNodeInfo reposNodeInfo(bool custom, bool writable, const TReposItem* item,
                             bool hasChildren) {
  TReposNodeInfo info;
  info.writableRepository = writable;
  if (!item) {
    info.kind = custom ? TReposNodeKind::CustRoot : TReposNodeKind::StdRoot;
    return info;
  }
  info.kind = reposKindOfItem(item);
  if (const auto* comp = dynamic_cast<const TCompItem*>(item)) {
    // A component written back with children is a system again.
    info.system = comp->isSystem() || hasChildren;
    info.compClass = comp->CompClass();
  }
  return info;
}

bool reposItemWithin(const TReposItem* item, const TReposItem* ancestor) {
  if (!ancestor) return false;
  // The walk follows parent links upward, so an item is within itself and within every ancestor.
  for (const TReposItem* i = item; i; i = i->getParent())
    if (i == ancestor) return true;
  return false;
}

TReposPage reposEditedPage(const TReposItem& item) {
  // The page is chosen by the item's dynamic class, not its type string; a bare base item falls to
  // the repository page.
  if (dynamic_cast<const TReportItem*>(&item)) return TReposPage::report;
  if (dynamic_cast<const TFolderItem*>(&item)) return TReposPage::notes;
  if (dynamic_cast<const TCodeItem*>(&item)) return TReposPage::script;
  if (const auto* comp = dynamic_cast<const TCompItem*>(&item))
    return isManagerLibrary(comp->Executable()) ? TReposPage::script : TReposPage::properties;
  return TReposPage::repository;
}

TReposPageContent reposPageContent(const TReposItem& item, bool locked) {
  TReposPageContent c;
  c.page = reposEditedPage(item);
  c.readOnly = locked;
  if (const auto* report = dynamic_cast<const TReportItem*>(&item)) {
    std::string html;
    try {
      html = report->asHTML();
    } catch (const std::exception& e) {
      // If the plan's HTML cannot be made, the error's text, escaped, is shown as one paragraph on
      // the Report page.
      html = "<p>" + TCWRepository::XMLEscape(e.what()) + "</p>";
    }
    c.text = reportPageHtml(html);
  } else if (const auto* folder = dynamic_cast<const TFolderItem*>(&item)) {
    c.text = joinLines(folder->getNotes());
  } else if (const auto* code = dynamic_cast<const TCodeItem*>(&item)) {
    c.text = joinLines(code->getCode());
  } else if (const auto* comp = dynamic_cast<const TCompItem*>(&item)) {
    // A component shows its rules as a script when it is a manager, otherwise its native init
    // text; with neither, it shows the init tree, flagged when it is an output component.
    if (c.page == TReposPage::script) {
      c.text = joinLines(managerScriptLines(*comp));
    } else if (!comp->InitText().empty()) {
      c.initText = true;
      c.text = comp->InitText();
    } else {
      c.outputComp = isOutputLibrary(comp->Executable());
    }
  }
  return c;
}

void reposTakeEditedText(TReposItem& item, std::string_view text) {
  if (auto* folder = dynamic_cast<TFolderItem*>(&item)) {
    folder->getNotes() = reposEditorLines(text);
  } else if (auto* code = dynamic_cast<TCodeItem*>(&item)) {
    code->getCode() = reposEditorLines(text);
  } else if (auto* comp = dynamic_cast<TCompItem*>(&item)) {
    // A manager's lines go into its "rules" array; another component's lines become native init
    // text, so "a\nb" is stored as "a\r\nb".
    if (isManagerLibrary(comp->Executable()))
      setManagerScriptLines(*comp, reposEditorLines(text));
    else
      comp->setInitText(joinLinesCRLF(reposEditorLines(text)));
  }
}

bool reposRenameItem(TReposItem& item, const std::string& caption) {
  // Renaming goes through the virtual setItemName, so a report item renames its plan as well.
  if (caption == item.Name()) return false;
  item.setItemName(caption);
  return true;
}

bool reposWritable(bool custom, bool loadFailed, bool stdWritable) {
  // The custom repository is writable unless its read failed; the standard one also needs its own
  // write right: (false, false, false) gives false.
  return custom ? !loadFailed : stdWritable && !loadFailed;
}

bool isFixedOutputValue(std::string_view name) {
  return name == "title" || name == "cwsnam" || name == "kind" || name == "dbname";
}

bool reposInitEditable(bool locked, bool outputComp, bool topLevel, std::string_view name) {
  if (locked) return false;
  // A locked repository blocks every value; otherwise only the fixed top-level identity values of
  // an output component are blocked.
  return !(outputComp && topLevel && isFixedOutputValue(name));
}

bool reposInitChoosesFolder(bool outputComp, bool topLevel, std::string_view name) {
  return outputComp && topLevel && name == "dbname";
}

bool reposSetInitValue(TTypedValue& value, const std::string& text, std::string& error) {
  error.clear();
  try {
    // The value keeps its text only when setValue does not throw; an exception's message becomes
    // the error.
    value.setValue(text);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

std::string reposLoadFailedMessage(const std::string& path, const std::string& error) {
  return "The repository " + path + " could not be read completely (" + error +
         "). The items read are shown; it is not saved over its file.";
}

std::string reposSaveQuestion(bool standard) {
  return standard ? "Save changes to the standard repository?"
                  : "Do you want to save the changes to your repository?";
}

std::string reposDeleteQuestion(const std::string& caption) { return "Delete " + caption + " ?"; }

std::string reposOverwriteQuestion(const std::string& caption) {
  return "Do you want to overwrite " + caption + "?";
}

std::string reposDeleteFailedMessage(const std::string& caption) {
  return "Error deleting " + caption;
}

std::string managementScriptTemplate() {
  return "<component name=\"Manager\" active=\"T\">"
         "<executable name=\"Manager.dll\" version=\"1.0\"/>"
         "<initdata><![CDATA[<initsection>"
         "<init name=\"rules\" kind=\"string\" array=\"T\"><val></val></init>"
         "<init name=\"logfile\" kind=\"string\"><val></val></init>"
         "<init name=\"log_set\" kind=\"boolean\"><val>false</val></init>"
         "<events name=\"eventarray\" array=\"T\"><element>"
         "<field name=\"name\" kind=\"string\"><val>do_management</val></field>"
         "<field name=\"kind\" kind=\"string\"><val>subscribed</val></field>"
         "<field name=\"include\" kind=\"boolean\"><val>True</val></field>"
         "<field name=\"order\" kind=\"integer2\"><val>1000</val></field>"
         "</element></events>"
         "</initsection>]]></initdata></component>";
}

std::string reportPageHtml(const std::string& planHtml) {
  static const char* const head[] = {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
      "\"http://www.w3.org/TR/html4/strict.dtd\">",
      "<html>",
      "<head>",
      // Our texts are UTF-8 throughout.
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
      "<title>Sownfield Component Description</title>",
      "<style type=\"text/css\">",
      "body { color: black; font-family: Arial, Helvetica, sans-serif; font-size: 8pt; "
      "margin: 0; line-height: 1.0; background-repeat: repeat; background-position: center; }",
      "table { width: 100%; border-collapse: collapse; border: 1px solid silver; }",
      "caption { margin-top: 0; margin-bottom: 0.2em; }",
      "td { border: 1px solid silver; }",
      "td.value { text-align: right; border-right: none; }",
      "td.units { text-align: left; border-left: none; }",
      "th { border: none; }",
      "th.col { vertical-align: top; }",
      "th.row { text-align: left; border: 1px solid silver; }",
      "table.soil sup { vertical-align: top; line-height: 1.5; }",
      "</style>",
      "</head>",
      "<body lang=\"EN-AU\" bgcolor=\"#FFFFE1\">",
  };
  std::string s;
  // Each head line ends with a lone CR, and the plan's HTML goes straight after the head,
  // unescaped.
  for (const char* line : head) s += std::string(line) + "\r";
  return s + planHtml + "\r</body>\r</html>";
}

bool isManagerLibrary(const std::string& executable) {
  // The comparison ignores ASCII case, and an empty executable is never a manager.
  return !executable.empty() && asciiLowerCase(libraryFileName(executable)) == "manager.so";
}

bool isOutputLibrary(const std::string& executable) {
  return !executable.empty() && asciiLowerCase(libraryFileName(executable)) == "output.so";
}

std::string reposReportText(const std::string& planName, const std::string& planXML) {
  // The plan's name is escaped for the attribute, while the plan's XML is inserted as it is.
  return "<report name=\"" + TCWRepository::XMLEscape(planName) + "\">" + planXML + "</report>";
}

std::vector<std::string> managerScriptLines(const TCompItem& comp) {
  std::vector<std::string> rules;
  if (TSDMLValue* r = comp.getInitByName("rules"))
    for (int i = 1; i <= r->memberCount(); ++i) rules.push_back(r->getMember(i)->asString());
  return rules;
}

bool setManagerScriptLines(TCompItem& comp, const std::vector<std::string>& lines) {
  TSDMLValue* rules = comp.getInitByName("rules");
  if (!rules || !rules->isArray()) return false;
  // The array is resized to the line count first, so it has as many members as there are lines,
  // including none.
  rules->setElementCount(static_cast<int>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (TTypedValue* m = rules->getMember(static_cast<int>(i) + 1)) m->setValue(lines[i]);
  return true;
}

}  // namespace vdn
