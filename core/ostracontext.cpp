/*
 * Turns an Ostra context file into the component text for one library. `readWholeFile` loads the
 * file, refusing anything that is not a regular file or is over the size limit. A ".ctx" file is
 * handed back as it is. Any other file is parsed as XML: `getContextFromFile` picks the first
 * component under MetaData/OstraToSim whose executable names the library, walks its initdata to
 * find the referenced Model and collect init element names, then assembles the component element.
 * `FInitList` is the state it shares with `InitNames()`, cleared and refilled once a component
 * matches.
 */
#include "core/ostracontext.h"

#include "core/dynlib.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace vdn {

namespace {

// Larger than any model description; a bigger file is not one.
constexpr off_t kMaxContextFileSize = 64 * 1024 * 1024;

// Position of `what` in `text` from `from`, ignoring ASCII case; npos when absent.
size_t findNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  // An empty `what` matches nothing, so `replaceAllNoCase` then returns the text unchanged.
  if (what.empty() || text.size() < what.size()) {
    return std::string_view::npos;
  }
  // Tries each start offset in turn; a `from` at or past the end makes the loop not run. Example:
  // text "a%DLLEXT%", what "%dllext%" gives 1.
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    if (sameTextIgnoringCase(text.substr(i, what.size()), what)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Copies the text between hits, then `by`. The search resumes after each hit, so inserted text is
// never searched again. Example: "x%OSTRA%y" with "" gives "xy".
std::string replaceAllNoCase(std::string_view text, std::string_view what, std::string_view by) {
  std::string out;
  size_t pos = 0;
  for (size_t hit = findNoCase(text, what); hit != std::string_view::npos;
       hit = findNoCase(text, what, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(by);
    pos = hit + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string readWholeFile(const std::string& path) {
  auto fail = [&](const char* detail) {
    return ContextFileError("Cannot open context file " + quoted(path) + ": " + detail);
  };
  // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw fail(std::strerror(errno));
  }
  // Closes the descriptor on every later return and throw.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw fail(std::strerror(errno));
  }
  // Folders, pipes and devices are refused before anything is read.
  if (!S_ISREG(st.st_mode)) {
    throw fail("not a regular file");
  }
  if (st.st_size > kMaxContextFileSize) {
    throw fail("file too large");
  }
  std::string data;
  char buf[65536];
  for (;;) {
    // The size from fstat is checked again while reading, since the file can grow after the check;
    // EINTR retries the read.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw fail(std::strerror(errno));
    }
    if (n == 0) {
      break;
    }
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > static_cast<size_t>(kMaxContextFileSize)) {
      throw fail("file too large");
    }
  }
  return data;
}

// The extension with its dot, in lower case; a dot before the last separator belongs to a folder.
// "x/Model.CTX" gives ".ctx", "a.b/ctx" gives "".
std::string lowerExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {};
  }
  return asciiLowerCase(path.substr(dot));
}

XMLNode findModel(XMLNode docElement, std::string_view childText) {
  // The name is the text after "[Model" (6 characters) up to the next "]", trimmed: "[Model wheat
  // ]" gives "wheat". An empty name takes the first Model element.
  size_t at = childText.find("[Model");
  std::string_view rest = childText.substr(at + 6);
  std::string name = blanksTrimmed(rest.substr(0, rest.find(']')));
  for (XMLNode m = docElement.first_child(); m; m = m.next_sibling()) {
    if (!TXMLParser::isElement(m, "Model")) {
      continue;
    }
    if (name.empty() || sameTextIgnoringCase(TXMLParser::getAttrValue(m, "name"), name)) {
      return m;
    }
  }
  return {};
}

// Name precedence: the Cultivar's name attribute, then the crop_type text, the model's name
// attribute, and finally the document element's name. No model gives "".
std::string componentName(XMLNode docElement, XMLNode model) {
  if (model.empty()) {
    return {};
  }
  XMLNode cultivar = model.child("Cultivar");
  if (!cultivar.empty()) {
    return TXMLParser::getAttrValue(cultivar, "name");
  }
  std::string name = TXMLParser::getText(model.child("crop_type"));
  if (name.empty()) {
    name = TXMLParser::getAttrValue(model, "name");
  }
  if (name.empty()) {
    name = TXMLParser::getAttrValue(docElement, "name");
  }
  return name;
}

}  // namespace

// Example: "C:\sims\maize.%dllext%" becomes "maize.dll". The case-insensitive replace runs only
// when the lower-case placeholder occurs; after %ostra% is removed, only the part after the last
// "/", "\" or ":" is kept.
std::string expandDllName(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  std::string name(text);
  if (name.find("%dllext%") != std::string::npos) {
    name = replaceAllNoCase(name, "%dllext%", "dll");
  }
  name = replaceAllNoCase(name, "%ostra%", "");
  size_t sep = name.find_last_of("/\\:");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

void TOstraContext::getContextFromFile(std::string& strContext, const std::string& dllPath) {
  std::string content = readWholeFile(FContextFile);
  // A ".ctx" file leaves `FInitList` as it was.
  if (lowerExtension(FContextFile) == ".ctx") {
    strContext = std::move(content);
    return;
  }

  TXMLParser doc(content);
  if (!doc.parseOK()) {
    throw ContextFileError("Invalid context file " + quoted(FContextFile) + ": " +
                           doc.parseError());
  }
  XMLNode top = doc.rootNode();
  const std::string wanted = libraryFileName(dllPath);

  XMLNode component;
  XMLNode metaData = top.child("MetaData");
  std::vector<std::string> dlls;
  // The dll entries are kept in document order; "[dll]" stands for the first one.
  for (XMLNode d = metaData.child("dll"); d; d = d.next_sibling("dll")) {
    dlls.push_back(expandDllName(TXMLParser::getText(d)));
  }
  XMLNode toSim = metaData.child("OstraToSim");
  // Stops at the first match. The library name comes from the executable child's name attribute,
  // else from the component's executable attribute.
  for (XMLNode c = toSim.child("component"); c && component.empty();
       c = c.next_sibling("component")) {
    std::string lib = TXMLParser::getAttrValue(c.child("executable"), "name");
    if (lib.empty()) {
      lib = TXMLParser::getAttrValue(c, "executable");
    }
    if (sameTextIgnoringCase(lib, "[dll]")) {
      if (dlls.empty()) {
        throw ContextFileError("Context file " + quoted(FContextFile) +
                               " refers to [dll] but its MetaData lists no dll");
      }
      lib = dlls.front();
    } else {
      lib = expandDllName(lib);
    }
    if (!lib.empty() && libraryFileName(lib) == wanted) {
      component = c;
    }
  }
  if (component.empty()) {
    throw ContextFileError("Context file " + quoted(FContextFile) +
                           " describes no component for library " + quoted(dllPath));
  }

  // Reached only after a component matched, so a failed call keeps the previous list.
  FInitList.clear();
  std::string initText;
  XMLNode model;
  // Every child whose node code mentions "[Model" replaces `model` and `initText`, so the last
  // such child wins. Each element child adds its name, later written out as an empty element.
  for (XMLNode child = component.child("initdata").first_child(); child;
       child = child.next_sibling()) {
    std::string code = TXMLParser::getNodeCode(child);
    if (code.find("[Model") != std::string::npos) {
      model = findModel(top, code);
      initText = TXMLParser::InnerXML(model);
    }
    if (child.type() == XML_NODE_ELEMENT) {
      FInitList.emplace_back(child.name());
    }
  }

  // Attribute values are escaped; the init element names below are written as they are.
  std::string text =
      "<component name=" + quoted(escapeXMLBasic(blanksTrimmed(componentName(top, model)))) +
      " executable=" + quoted(escapeXMLBasic(dllPath)) +
      " class=" + quoted(escapeXMLBasic(TXMLParser::getAttrValue(component, "class"))) + ">";
  text += "  <initdata>\r\n";
  text += initText;
  for (const std::string& n : FInitList) {
    text += "    <" + n + "></" + n + ">\r\n";
  }
  text += "  </initdata></component>";
  strContext = std::move(text);
}

}  // namespace vdn
