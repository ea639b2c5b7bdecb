/*
 * Reads XML text into a tree of parameter sets and writes such a tree back out as XML. Reading
 * goes from a file, an embedded resource or a stream down to readFromXML, which parses into a
 * scratch tree with readSet and hands that tree to the caller's set only once the whole text has
 * been read. readSet sets each set's values through readParamText and setParamInTree, derives its
 * values, then recurses into its child sets. Writing walks the tree with writeSet and
 * writeDefinition, compares each value with the parent set's through parentItem and valueToWrite,
 * and sParamXML joins the lines with CRLF.
 */
#include "farmsystem/params/woldprmread.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "core/os/registry/registry.h"

namespace vdn {

namespace {

// Parameter files are small; anything far larger is not one.
constexpr std::streamoff MAX_PARAM_FILE = 64 * 1024 * 1024;
// Real trees are a handful of levels deep; a limit keeps the recursive walks off the stack's end.
constexpr int MAX_SET_DEPTH = 100;

const char* const CRLF = "\r\n";

// Escapes the five listed characters, so the same text can stand both in an attribute value and in
// element text.
std::string esc(std::string_view s) { return escapeXMLText(s, U"\"&'<>"); }

// A comment may not hold "--".
std::string commentText(std::string s) {
  // Each "--" gets a blank after its first dash, and the search resumes at that dash: "a---b"
  // becomes "a- --b" and then "a- - -b".
  for (auto p = s.find("--"); p != std::string::npos; p = s.find("--", p)) s.insert(p + 1, " ");
  return s;
}

// When merging, the value is pushed down to every set below S, so a value that an override file
// gives to a set reaches the sets beneath it. readSet reads a set's values before its children, so
// a child's own value, read later, still wins.
void setParamInTree(TParameterSet& S, const std::string& tag, const std::string& text,
                    bool bModify) {
  S.setParam(tag, text);
  if (!bModify) return;
  for (int i = 0; i < S.iChildCount(); ++i) setParamInTree(*S.getChild(i), tag, text, true);
}

// A blank tag or a blank text is ignored. A scalar takes the whole text. A vector takes a comma
// list whose items go to its items in order; an empty item leaves that item untouched, and items
// past the vector's count are dropped. With three items, "1,,3" sets the first and the third only.
void readParamText(TParameterSet& S, const std::string& tag, std::string text, bool bModify) {
  text = blanksTrimmed(text);
  if (tag.empty() || text.empty()) return;
  const TParameterDefinition* D = S.getDefinition(tag);
  // Tables of two or more dimensions are not read under one tag; writeDefinition writes them row
  // by row, so each row arrives as its own tag.
  if (!D || D->iDimension() > 1) throw TParamError("Invalid tag when reading parameters: " + tag);
  if (D->bIsScalar()) {
    setParamInTree(S, tag, text, bModify);
    return;
  }
  for (int i = 0; i < D->iCount() && !text.empty(); ++i) {
    const auto comma = text.find(',');
    const std::string item = blanksTrimmed(text.substr(0, comma));
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    if (!item.empty()) setParamInTree(S, tag + D->item(i)->sPartName(), item, bModify);
  }
}

// In replace mode the existing children are deleted and every child set in the text is added new.
// In merge mode a child set is matched by name and is added only when no child has that name.
void readSet(XMLNode E, TParameterSet& S, bool isRoot, bool bModify, int depth) {
  if (depth > MAX_SET_DEPTH) throw TParamError("Parameter sets nested too deeply");
  const std::string name = TXMLParser::getAttrValue(E, "name");
  S.setName(name);
  S.setEnglishName(name);
  if (isRoot) S.setVersion(TXMLParser::getAttrValue(E, "version"));
  for (XMLNode t = E.child("translate"); t; t = t.next_sibling("translate"))
    S.addTranslation(TXMLParser::getAttrValue(t, "lang"), TXMLParser::getText(t));
  if (!bModify)
    while (S.iChildCount() > 0) S.deleteChild(S.iChildCount() - 1);
  S.setLocaleText(blanksTrimmed(TXMLParser::getAttrValue(E, "locales")));
  for (XMLNode p = E.child("par"); p; p = p.next_sibling("par"))
    readParamText(S, TXMLParser::getAttrValue(p, "name"), TXMLParser::getText(p), bModify);
  // Derived values are worked out from this set's own values once all of them are read, before any
  // child set is read.
  S.deriveParams();
  for (XMLNode f = E.child("set"); f; f = f.next_sibling("set")) {
    TParameterSet* C = nullptr;
    if (bModify) C = S.getChild(TXMLParser::getAttrValue(f, "name"));
    if (!C) C = S.addChild();
    readSet(f, *C, false, bModify, depth + 1);
  }
}

// PD is the parent's node for D (nullptr for the root, or when the parent has none).
bool valueToWrite(const TParameterSet& S, const TParameterDefinition& D,
                  const TParameterDefinition* PD) {
  // An undefined value is never written, and the root writes every defined value. Below the root a
  // value is written unless the parent has a defined scalar with the same value, so a set's XML
  // holds only what differs from what it inherits.
  if (!D.bValueDefined()) return false;
  const TParameterSet* P = S.Parent();
  if (!P) return true;
  if (!PD || !PD->bIsScalar() || !PD->bValueDefined()) return true;
  return !S.bSameValue(D, *P, *PD);
}

void parLine(std::vector<std::string>& out, int n, const std::string& tag,
             const std::string& text) {
  out.push_back(std::string(static_cast<std::size_t>(n), ' ') + "<par name=\"" + esc(tag) + "\">" +
                esc(text) + "</par>");
}

// The parent's node in the same place of the same layout, else found by name.
const TParameterDefinition* parentItem(const TParameterSet& S, const TParameterDefinition* PD,
                                       const TParameterDefinition& D, int i) {
  // The parent's layout usually matches the child's, so the item in the same position is tried
  // first. Only when its name differs is a scalar looked up in the parent by its tags; a
  // non-scalar item then gets no parent node and is written whenever it is defined.
  const TParameterDefinition& item = *D.item(i);
  if (PD && i < PD->iCount() && PD->item(i)->sFullName() == item.sFullName()) return PD->item(i);
  if (!S.Parent()) return nullptr;
  return item.bIsScalar() ? S.Parent()->getDefinition(item.tags()) : nullptr;
}

void writeDefinition(std::vector<std::string>& out, const TParameterSet& S,
                     const TParameterDefinition& D, const TParameterDefinition* PD, int n) {
  if (D.iDimension() >= 2) {
    for (int i = 0; i < D.iCount(); ++i)
      writeDefinition(out, S, *D.item(i), parentItem(S, PD, D, i), n);
  } else if (D.bIsScalar()) {
    if (valueToWrite(S, D, PD)) parLine(out, n, D.sFullName(), S.sParamOf(D));
  } else {
    // When just one item of a vector differs from the parent, it is written under that item's own
    // tag. When several differ, they go under the vector's tag as a comma list that leaves the
    // items equal to the parent empty: items 0 and 2 of three give "a,,c", which readParamText
    // reads back without touching item 1.
    std::vector<bool> write(static_cast<std::size_t>(D.iCount()));
    int count = 0, only = -1;
    for (int i = 0; i < D.iCount(); ++i)
      if ((write[static_cast<std::size_t>(i)] =
               valueToWrite(S, *D.item(i), parentItem(S, PD, D, i)))) {
        ++count;
        only = i;
      }
    if (count == 1) {
      parLine(out, n, D.item(only)->sFullName(), S.sParamOf(*D.item(only)));
    } else if (count > 1) {
      std::string text;
      for (int i = 0; i < D.iCount(); ++i) {
        if (i > 0) text += ',';
        if (write[static_cast<std::size_t>(i)]) text += S.sParamOf(*D.item(i));
      }
      parLine(out, n, D.sFullName(), text);
    }
  }
}

// The root element carries the tree's version and has no blank line before it. Each child set
// starts with a blank line, carries its locale list when it has one, and when it holds child sets
// it ends with its name in a comment, so long nested sets can be followed.
void writeSet(std::vector<std::string>& out, const TParameterSet& S, const std::string& element,
              int n) {
  const std::string ind(static_cast<std::size_t>(n), ' ');
  const bool root = S.bRootNode();
  if (!root) out.emplace_back();
  std::string head = ind + "<" + element + " name=\"" + esc(S.sEnglishName()) + "\"";
  if (root) head += " version=\"" + esc(S.sVersion()) + "\"";
  if (!root && S.iLocaleCount() > 0) head += " locales=\"" + esc(S.getLocaleText()) + "\"";
  out.push_back(head + ">");
  for (int i = 0; i < S.iTranslationCount(); ++i) {
    const TTranslation& t = S.getTranslation(i);
    out.push_back(ind + "  <translate lang=\"" + esc(t.sLang) + "\">" + esc(t.sText) +
                  "</translate>");
  }
  const TParameterSet* P = S.Parent();
  for (int i = 0; i < S.iDefinitionCount(); ++i) {
    const TParameterDefinition& D = *S.getDefinition(i);
    const TParameterDefinition* PD = nullptr;
    // The parent's definition is matched by position and full name, or else, for a scalar, by its
    // tags, in the same way parentItem matches the items.
    if (P && i < P->iDefinitionCount() && P->getDefinition(i)->sFullName() == D.sFullName())
      PD = P->getDefinition(i);
    else if (P && D.bIsScalar())
      PD = P->getDefinition(D.tags());
    writeDefinition(out, S, D, PD, n + 2);
  }
  for (int i = 0; i < S.iChildCount(); ++i) writeSet(out, *S.getChild(i), "set", n + 2);
  std::string tail = ind + "</" + element + ">";
  if (!root && S.iChildCount() > 0) tail += "<!-- " + commentText(S.sEnglishName()) + " -->";
  out.push_back(tail);
}

}  // namespace

// When merging, the scratch set starts as a copy of the whole tree, so the text's values and sets
// merge into that copy. When replacing, it starts from copyParams, and readSet then deletes its
// children. Any exception from readSet is raised again as TParamError with the same message.
void TParameterXMLFactory::readFromXML(std::string_view sText, TParameterSet& Params,
                                       bool bModify) const {
  TXMLParser parser(sText);
  if (!parser.parseOK()) throw TParamError("Invalid parameter XML: " + parser.parseError());
  // Read into a scratch tree so that a failure leaves Params whole.
  std::unique_ptr<TParameterSet> scratch = Params.makeRoot();
  if (bModify)
    scratch->CopyAll(Params);
  else
    scratch->copyParams(&Params, true);
  try {
    readSet(parser.rootNode(), *scratch, Params.bRootNode(), bModify, 0);
  } catch (const std::exception& e) {
    throw TParamError(e.what());
  }
  // The file source is saved before takeTree and restored after it, so a read leaves it as it was;
  // callers that read a file set it themselves.
  const std::string fileSource = Params.FileSource();
  Params.takeTree(*scratch);
  Params.setFileSource(fileSource);
}

void TParameterXMLFactory::readFromStream(std::istream& stream, TParameterSet& Params,
                                          bool bModify) const {
  // The whole stream is read in one go; only a hard read error is reported, and reaching
  // end-of-file is not.
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) throw TParamError("Error reading parameter data");
  if (!isValidUtf8(bytes)) bytes = cp1252ToUtf8(bytes);
  readFromXML(bytes, Params, bModify);
}

void TParameterXMLFactory::readFromResource(const std::string& sResID, TParameterSet& Params,
                                            bool bModify) const {
  const std::string_view text = embeddedParamResource(sResID);
  if (text.empty()) throw TParamError("Parameter resource " + sResID + " not found");
  std::istringstream stream{std::string(text)};
  readFromStream(stream, Params, bModify);
}

void TParameterXMLFactory::readFromFile(const std::string& sFileName, TParameterSet& Params,
                                        bool bModify) const {
  try {
    // Binary mode keeps the bytes as they are for the UTF-8 check in readFromStream.
    std::ifstream in(sFileName, std::ios::binary);
    if (!in) throw TParamError(std::string("Cannot open file: ") + std::strerror(errno));
    // The size is found by seeking to the end before reading, so a file over 64 MiB is refused
    // without being read; the read position is then put back at the start.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw TParamError("Cannot read file");
    if (size > MAX_PARAM_FILE) throw TParamError("File too large for parameter data");
    in.seekg(0, std::ios::beg);
    readFromStream(in, Params, bModify);
  } catch (const std::exception& e) {
    // Every failure, whether at open, at the size check or in the XML, is raised as one
    // TParamError that names the file and gives the first reason after two carriage returns.
    throw TParamError("Cannot load parameter data from \"" + sFileName + "\" \r\r" + e.what());
  }
}

void TParameterXMLFactory::readDefaults(const std::string& sPrmID, TParameterSet& Params) const {
  try {
    readFromResource(sPrmID, Params, false);
  } catch (const std::exception&) {
    // the embedded tree is part of the program; a damaged one leaves the tree as it was
  }
  // The file source is cleared first, so it names a file only once one has been read. An error
  // from readFromFile propagates and leaves it empty.
  Params.setFileSource("");
  std::string fileName;
  bool bModify = false;
  {
    TRegistry reg;
    // The key under PARAM_REG_KEY named after sPrmID may name an override file, and its "modify"
    // value chooses whether that file merges into the embedded tree (not zero) or replaces it.
    if (reg.openKeyReadOnly(std::string(PARAM_REG_KEY) + "\\" + sPrmID)) {
      if (reg.valueExists("filename")) fileName = reg.readString("filename");
      bModify = reg.valueExists("modify") && reg.readInteger("modify") != 0;
    }
  }
  if (!fileName.empty()) {
    readFromFile(fileName, Params, bModify);
    Params.setFileSource(fileName);
  }
  Params.setCurrLocale(defaultParamLocale());
}

std::string TParameterXMLFactory::sParamXML(const TParameterSet& Params) const {
  std::vector<std::string> lines;
  writeSet(lines, Params, "parameters", 0);
  std::string r;
  // Every line ends with CRLF, the last one too.
  for (const std::string& l : lines) r += l + CRLF;
  return r;
}

// Built on the first call and shared by every caller.
const TParameterXMLFactory& ParamXMLFactory() {
  static const TParameterXMLFactory factory;
  return factory;
}

}  // namespace vdn
