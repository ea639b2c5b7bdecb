/*
 * Implements the window-free rules of the Outputs page: reading and rebuilding an output
 * component's "outputs" array, writing the location group into its init values, choosing default
 * database names, and removing stale entries and database files. Helpers in the unnamed namespace
 * read and set record fields by name and split paths into folders. storeOutputLocation passes a
 * changed Firebird password to the credential store and leaves only the mask in the document.
 * pruneOutputs and deleteOutputDatabases walk every component of a simulation and act only on
 * output components.
 */
#include "gui/simoutputsrules.h"

#include "core/compdescr.h"
#include "core/dxlsim.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/credentials.h"
#include "gui/simrun.h"
#include "reports/outputsdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace vdn {

namespace {

// Gives empty text when the record or field is missing or when converting the field throws, so a
// malformed record reads as blank instead of ending the read.
std::string fieldText(const TTypedValue* rec, const char* name) {
  const TTypedValue* f = rec ? rec->getFieldByName(name) : nullptr;
  try {
    return f ? f->asString() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// A field the record lacks is skipped without error.
void setField(TTypedValue* rec, const char* name, const std::string& value) {
  if (TTypedValue* f = rec->getFieldByName(name)) f->setValue(value);
}

// Backslashes become slashes before the last slash is sought, so "C:\data\a.mdb" gives "C:/data";
// a bare name gives "." and "/a.mdb" gives "/".
std::string folderOfPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool isFolderPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder stays empty, so withSlash("") + name is a bare name.
std::string withSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

bool isFirebirdPath(const std::string& path) {
  const std::string p = blanksTrimmed(path);
  // Compares the last four characters of the trimmed path ignoring case, so " out.FDB " counts; a
  // trimmed path shorter than four characters never does.
  return p.size() >= 4 && sameTextIgnoringCase(std::string_view(p).substr(p.size() - 4), ".fdb");
}

std::string dbKindForPath(const std::string& path) {
  return isFirebirdPath(path) ? kKindInterbaseText : kKindAccessText;
}

TLocationView locationView(const std::string& path, const std::string& host) {
  TLocationView v;
  v.serverBoxes = isFirebirdPath(path);
  v.host = host;
  // The "localhost" default applies only when the server boxes show; for an Access path the host
  // is returned as given, even when blank.
  if (v.serverBoxes && blanksTrimmed(host).empty()) v.host = kDefaultDbHost;
  return v;
}

int decPlacesFromText(const std::string& text) {
  const std::string t = blanksTrimmed(text);
  int value = 0;
  const char* end = t.data() + t.size();
  // The parse must use the whole trimmed text: "3" gives 3, "-2" gives -2, while "3.5", "3x", ""
  // and a number too large for int give -1.
  const auto [at, ec] = std::from_chars(t.data(), end, value);
  return ec == std::errc() && at == end && !t.empty() ? value : -1;
}

bool outputCellEditable(int column, bool hasProperty, bool scalarText, bool underTickedValue) {
  switch (column) {
    case 3:
      return true;
    case 1:
    case 2:
      return hasProperty && !scalarText && !underTickedValue;
    default:
      return false;
  }
}

std::vector<TOutputEntry> storedOutputEntries(const std::vector<TOutputEntry>& list) {
  std::vector<TOutputEntry> out;
  for (const TOutputEntry& e : list) {
    if (e.varname.empty()) continue;
    TOutputEntry s = e;
    if (s.alias.empty()) s.alias = s.varname;
    out.push_back(std::move(s));
  }
  return out;
}

bool writeOutputList(TDXLComponent& comp, const std::vector<TOutputEntry>& list) {
  TCompProperty* outputs = comp.getInitByName("outputs");
  if (!outputs || !outputs->isArray()) return false;
  const std::vector<TOutputEntry> entries = storedOutputEntries(list);
  // The count is set to the filtered size first, so elements left from an earlier, longer list go
  // away; members are numbered from 1, hence i + 1.
  outputs->setElementCount(static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TTypedValue* rec = outputs->getMember(static_cast<int>(i) + 1);
    if (!rec) continue;
    setField(rec, "varname", entries[i].varname);
    setField(rec, "alias", entries[i].alias);
    setField(rec, "aggreg", entries[i].aggreg);
    if (TTypedValue* f = rec->getFieldByName("decplaces"))
      f->setValue(static_cast<std::int64_t>(entries[i].decplaces));
  }
  return true;
}

std::vector<TOutputEntry> readOutputList(const TDXLComponent& comp) {
  std::vector<TOutputEntry> out;
  TCompProperty* outputs = comp.getInitByName("outputs");
  if (!outputs || !outputs->isArray()) return out;
  // Members are numbered from 1; decplaces stays 0 when the field is missing or cannot be read as
  // an integer.
  for (int i = 1; i <= outputs->memberCount(); ++i) {
    const TTypedValue* rec = outputs->getMember(i);
    TOutputEntry e{fieldText(rec, "varname"), fieldText(rec, "alias"), fieldText(rec, "aggreg")};
    if (const TTypedValue* d = rec ? rec->getFieldByName("decplaces") : nullptr) {
      try {
        e.decplaces = static_cast<int>(d->asInteger());
      } catch (const std::exception&) {
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

bool storeOutputLocation(TDXLComponent& comp, const TOutputLocation& location,
                         const std::string& docFile, const std::string& docName,
                         const std::string& tempFolder, TCredentialStore& store) {
  // A component with no properties is left untouched and counts as success.
  if (comp.getPropertyCount() == 0) return true;
  const std::string dbname = writablePath(location.dbname, docFile, tempFolder);
  // A name sent to the temporary folder is stored as given: that folder goes with the process,
  // and each run resolves the name again.
  const bool toTemp = !tempFolder.empty() && dbname.rfind(tempFolder, 0) == 0 &&
                      location.dbname.rfind(tempFolder, 0) != 0;
  comp.setInitByName("dbname", toTemp ? location.dbname : dbname);
  comp.setInitByName("interval", location.interval);
  comp.setInitByName("intervalunit", location.intervalUnit);
  bool kept = true;
  if (isFirebirdPath(location.dbname)) {
    comp.setInitByName("kind", kKindInterbaseText);
    comp.setInitByName("hostname", location.host);
    comp.setInitByName("username", location.user);
    if (comp.getInitByName("password")) {
      // The store is written only when the typed password differs from what runPassword gives for
      // this host and the resolved dbname; otherwise kept stays true.
      if (location.password != runPassword(store, location.host, dbname))
        kept = store.store(location.host, dbname, location.password);
      // A password that could not be kept is not written into the document either; the
      // caller tells the user.
      if (kept) comp.setInitByName("password", kPasswordMask);
    }
  } else {
    comp.setInitByName("kind", kKindAccessText);
    // An Access path clears only the host; "username" and "password" keep whatever they held.
    comp.setInitByName("hostname", std::string());
  }
  comp.setInitByName("cwsnam", docFile);
  comp.setInitByName("title", docName);
  return kept;
}

std::string passwordForBox(const TDXLComponent& comp, const TCredentialStore& store) {
  const std::string held = comp.getInitStringByName("password");
  // A held value counts only when the property exists and is neither empty nor the mask; otherwise
  // the password is looked up by the component's stored hostname and dbname.
  if (comp.getInitByName("password") && held != kPasswordMask && !held.empty()) return held;
  return runPassword(store, comp.getInitStringByName("hostname"),
                     comp.getInitStringByName("dbname"));
}

void initOutputComponent(TDXLComponent& comp, const std::string& docFile,
                         const std::string& docName, const std::string& workingFolder) {
  if (comp.getPropertyCount() == 0) return;
  const std::string folder =
      docFile.empty() ? withSlash(workingFolder) : withSlash(folderOfPath(docFile));
  // E.g. document "/farm/a.cws" and component "out" give "/farm/out.mdb"; an unsaved document uses
  // the working folder.
  comp.setInitByName("dbname", folder + comp.Name() + ".mdb");
  comp.setInitByName("cwsnam", docFile);
  comp.setInitByName("title", docName);
  if (TCompProperty* outputs = comp.getInitByName("outputs"); outputs && outputs->isArray())
    outputs->setElementCount(0);
}

std::string defaultOutputDatabase(const std::string& docFile, const std::string& compName,
                                  const std::string& workingFolder,
                                  const std::function<bool(const std::string&)>& taken) {
  // Past this many a name is given anyway: the run's own check asks before anything is lost.
  constexpr int kMaxNameTries = 10000;
  // With no `taken` callback every name is free.
  const auto free = [&](const std::string& path) { return !taken || !taken(path); };
  if (docFile.empty()) {
    const std::string base = withSlash(workingFolder) + compName;
    for (int n = 0;; ++n) {
      // The first try carries no number: "out.mdb", then "out1.mdb", "out2.mdb", and so on.
      const std::string path = base + (n ? std::to_string(n) : std::string()) + ".mdb";
      if (free(path) || n >= kMaxNameTries) return path;
    }
  }
  // When there is no slash, npos + 1 wraps to 0 and the whole name is the stem; dot > 0 keeps a
  // name starting with a dot whole. "/farm/a.cws" gives stem "a" and base "/farm/a".
  std::string stem = docFile.substr(docFile.find_last_of('/') + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string base = withSlash(folderOfPath(docFile)) + stem;
  if (free(base + ".mdb")) return base + ".mdb";
  for (int n = 0;; ++n) {
    const std::string path =
        base + "_" + compName + (n ? std::to_string(n) : std::string()) + ".mdb";
    if (free(path) || n >= kMaxNameTries) return path;
  }
}

int pruneOutputs(TDXLSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  int removed = 0;
  for (TDXLComponent* c : all) {
    if (!isOutputComponent(c) || c->getPropertyCount() == 0) continue;
    TCompProperty* outputs = c->getInitByName("outputs");
    if (!outputs || !outputs->isArray()) continue;
    // Walks backwards so that deleting element i does not shift the indices still to be visited.
    for (int i = outputs->memberCount(); i >= 1; --i) {
      const std::string owner =
          TDXLSimulation::qualifiedOwnerName(fieldText(outputs->getMember(i), "varname"));
      // The entry goes when no component carries the owner name derived from its varname.
      if (!doc.getCompByName(owner)) {
        outputs->deleteElement(i);
        ++removed;
      }
    }
  }
  return removed;
}

bool mayDeleteOutputDatabase(const std::string& dbname, const std::string& host,
                             const std::string& kind) {
  if (blanksTrimmed(dbname).empty()) return false;
  // The kind is compared trimmed and ignoring case; an Interbase database on a remote host is
  // never deleted.
  if (sameTextIgnoringCase(blanksTrimmed(kind), kKindInterbaseText) && isRemoteHost(host))
    return false;
  // The containing folder must exist, and the file itself must pass isOutputsDatabase.
  if (!isFolderPath(folderOfPath(dbname))) return false;
  return isOutputsDatabase(dbname);
}

int deleteOutputDatabases(const TDXLSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  int deleted = 0;
  for (const TDXLComponent* c : all) {
    // Components without a "dbname" init are skipped.
    if (!isOutputComponent(c) || !c->getInitByName("dbname")) continue;
    const std::string db = c->getInitStringByName("dbname");
    if (!mayDeleteOutputDatabase(db, c->getInitStringByName("hostname"),
                                 c->getInitStringByName("kind")))
      continue;
    // A failed unlink is not counted and does not stop the loop.
    if (::unlink(db.c_str()) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace vdn
