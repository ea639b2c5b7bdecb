// A hand-made component library for the proxy tests: a fixed description and init-script
// exports that record the order of the calls made to them. Built in three variants:
// SCRIPTLIB_NO_DESCR_LENGTH (no getDescriptionLength), SCRIPTLIB_BAD_LENGTH (a length that
// no buffer should be sized by) and the full one.
#include <cstdint>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kDescription =
    "<describecomp name=\"scripted\"><executable>scriptlib.dll</executable><class>scripted</class>"
    "<version>2.0</version><author>Fixture</author><componentinterface>tlwrapper.dll</"
    "componentinterface>"
    "<property name=\"rate\" access=\"both\" init=\"T\"><type kind=\"double\" "
    "unit=\"kg/ha\"><defval>2.5</defval>"
    "</type><description/></property>"
    "<property name=\"site\" access=\"both\" init=\"T\"><type "
    "kind=\"string\"><defval>north</defval></type>"
    "<description/></property>"
    "<property name=\"yield\" access=\"read\" init=\"F\"><type "
    "kind=\"double\"/><description/></property>"
    "<property name=\"subscribed_events\" access=\"write\" init=\"T\"><type array=\"T\"><element>"
    "<field name=\"name\" kind=\"string\"/><field name=\"include\" kind=\"boolean\"/>"
    "<field name=\"order\" kind=\"integer4\"/></element></type><description/></property>"
    "<driver name=\"rain\" minsrc=\"0\" maxsrc=\"2\"><type kind=\"double\"/><description/></driver>"
    "<event name=\"tick\" kind=\"subscribed\"><description/></event>"
    "<event name=\"sow\" kind=\"subscribed\"><description/></event>"
    "<event name=\"harvested\" kind=\"published\"><description/></event>"
    "</describecomp>";

std::string calls;
std::string values;
int descriptions = 0;

void record(const std::string& what) { calls += what + ";"; }

}  // namespace

#ifndef SCRIPTLIB_NO_DESCR_LENGTH
EXPORT void getDescriptionLength(void*, int32_t* length) {
#ifdef SCRIPTLIB_BAD_LENGTH
  *length = -5;
#else
  ++descriptions;
  *length = static_cast<int32_t>(std::strlen(kDescription));
#endif
}
#endif

EXPORT void getDescription(void*, char* buffer) { std::strcpy(buffer, kDescription); }

EXPORT void createInitScript(const char* name) {
  record(std::string("create ") + (std::strncmp(name, "script", 6) == 0 ? "script*" : name));
  values.clear();
}

EXPORT void valueToInitScript(const char*, const char* prop, const char* ddml, const void* data) {
  record(std::string("value ") + prop);
  values += std::string(prop) + "=" + ddml;
  if (std::string(prop) == "rate") {
    double d;
    std::memcpy(&d, data, sizeof d);
    values += "(" + std::to_string(d) + ")";
  }
  values += "|";
}

EXPORT void initScriptLength(const char*, int32_t* length) {
  record("length");
  *length = static_cast<int32_t>(std::string("native:" + values).size());
}

EXPORT void textFromInitScript(const char*, char* buffer) {
  record("text");
  std::string t = "native:" + values;
  std::memcpy(buffer, t.data(), t.size());
}

EXPORT void deleteInitScript(const char*) { record("delete"); }

// For the tests: the calls so far, cleared by reading.
EXPORT const char* scriptlibCalls() {
  static std::string last;
  last = calls;
  calls.clear();
  return last.c_str();
}
EXPORT int scriptlibDescriptions() { return descriptions; }

// The init-data editor: keeps the text it was given and, when told to, "edits" the rate.
namespace {
std::string edited;
std::string given;
bool editChanges = true;
}  // namespace

EXPORT uint8_t editComponentSDML(const char* text, void*, int32_t* length, void*) {
  given = text;
  if (!editChanges) return 0;
  edited = "<initsection><init name=\"rate\" kind=\"double\"><val>42</val></init></initsection>";
  *length = static_cast<int32_t>(edited.size());
  return 1;
}
EXPORT void getEditedSDML(char* buffer) { std::memcpy(buffer, edited.data(), edited.size()); }
EXPORT void scriptlibSetEditChanges(int changes) { editChanges = changes != 0; }
EXPORT const char* scriptlibEditorInput() { return given.c_str(); }
