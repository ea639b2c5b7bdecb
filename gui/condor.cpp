/*
 * Builds the files of a Condor batch job for a simulation and gathers the files the job needs.
 * prepareCondorJob asks for the .condor name, loads TCondorHelper from the session and calls
 * buildSubmitFile. It then stores the requirements and analysis choice back. buildSubmitFile works
 * on a copy of the simulation: it fixes passwords, builds the run list, collects the script paths,
 * copies the engine, adds the Ostra support and job-folder files, and applies an earlier
 * submit.cfg. After the user edits the paths, it writes the scripts, the submit file, the run
 * folders, the copies and the settings. Every write goes through a temporary file and a rename.
 * Messages, questions and dialogs can be redirected through the FMessage, FAsk and FRunDialog
 * hooks.
 */
#include "gui/condor.h"

#include "core/codepage.h"
#include "core/dynlib.h"
#include "core/modelreg.h"
#include "core/os/registry/inifile.h"
#include "core/osinterface.h"
#include "core/proclist.h"
#include "core/stdstrng.h"
#include "core/widgets/waitcursor.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"
#include "gui/startup.h"
#include "gui/widgets/jobsettingsdlg.h"
#include "gui/widgets/pathdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace vdn {

namespace fs = std::filesystem;

namespace {

const char* const kCRLF = "\r\n";
const char* const kSettingsFile = "submit.cfg";
// What the job runs: the console runner, and the engine with the wrapper library it loads.
const char* const kRunner = "vdncmd32";
// Each engine file is looked for in the shared folder first and otherwise in the program folder
// (see copyEngineFiles).
const char* const kEngineFiles[] = {"prot.so", "tlwrapper.so"};
// Files of the job folder offered for sending along, by pattern, each in name order.
const char* const kLocalPatterns[] = {".so", ".dll", ".txt", ".bpl", ".xml"};

std::string withSlash(const std::string& dir) { return TOSInterface::AppendPathDelim(dir); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string errnoText() { return std::strerror(errno); }

// Routes every job file through writeJobFile, so each one is built in a temporary file and renamed
// into place.
void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  TCondorHelper::writeJobFile(path, text, mode);
}

// Whether both files hold the same bytes.
bool sameContent(const std::string& a, const std::string& b) {
  // Compares the files byte by byte. A file that cannot be opened counts as different. When one
  // file is a prefix of the other, only one iterator reaches end, so the final check gives false.
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::istreambuf_iterator<char> i(x), j(y), end;
  for (; i != end && j != end; ++i, ++j)
    if (*i != *j) return false;
  return i == end && j == end;
}

bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // Reads the whole file; false only when it cannot be opened.
  text = textFromBytes(ss.str(), true);
  return true;
}

// A CRLF pair ends one line, and so does a lone CR or LF. An empty line between two breaks is
// kept, but a final break adds no trailing empty line. Example: "a\r\nb\n\nc" gives "a", "b", ""
// and "c".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;
  }
  return lines;
}

// "-1", "0" and any whole number (not zero: true), or True/False in any case; false when the
// text is none of these.
bool readFlag(const std::string& text, bool& value) {
  // Example: "+007" gives true and "-0" gives false; "-", "" and "1.5" are refused. On refusal
  // value is left untouched, which applySettings relies on to keep the old flag.
  const std::string t = blanksTrimmed(text);
  if (sameTextIgnoringCase(t, "true")) return value = true, true;
  if (sameTextIgnoringCase(t, "false")) return value = false, true;
  if (t.empty()) return false;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i >= t.size()) return false;
  bool nonZero = false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    nonZero = nonZero || t[i] != '0';
  }
  value = nonZero;
  return true;
}

// A substitute that the job uses (to rewrite scripts, to copy or to send) must be a bare name.
bool substituteAllowed(const TPathSubst& e) {
  // Substitutes that are unused or empty pass. Any other must pass isBareFileName.
  if (!(e.doSubstitute || e.doCopy || e.doSubmit) || e.substitute.empty()) return true;
  return TCondorHelper::isBareFileName(e.substitute);
}

// A comma-separated list of file names, as written.
std::vector<std::string> listFrom(const std::string& text) {
  // Example: " a.so, ,b.so " gives "a.so" and "b.so"; an item that is empty after trimming is
  // dropped.
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = blanksTrimmed(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Output components that would carry a database password into the job files: a local
// database needs none, so its password is blanked; a remote "Interbase" one keeps it.
void blankLocalPasswords(TDXLComponent* c, std::vector<std::string>& holders) {
  // Only components of class "output" with a "password" init are considered. A non-remote password
  // is cleared in the working copy. A remote one that is not the literal eight asterisks has its
  // component's name recorded for the warning given before writing. fillJobPassword runs first, so
  // a mask it replaced counts here as a real password.
  if (!c || !sameTextIgnoringCase(c->CompClass(), "output") || !c->getInitByName("password"))
    return;
  const std::string host = asciiLowerCase(blanksTrimmed(c->getInitStringByName("hostname")));
  // Example: kind "Interbase" with hostname " LocalHost " trims and lower-cases to "localhost".
  // That is not remote, so the password is blanked.
  const bool remote = sameTextIgnoringCase(c->getInitStringByName("kind"), "interbase") &&
                      !host.empty() && host != "localhost";
  const std::string pw = c->getInitStringByName("password");
  if (!remote) {
    if (!pw.empty()) c->setInitByName("password", std::string());
  } else if (!pw.empty() && pw != "********") {
    holders.push_back(c->Name());
  }
}

// A job runs on another machine, away from the user's password store: the job's copy of a
// masked Interbase password gets the real one (the document keeps the mask).
void fillJobPassword(TDXLComponent* c, const TCredentialStore& store) {
  if (!c || !sameTextIgnoringCase(c->CompClass(), "output") || !c->getInitByName("password") ||
      !sameTextIgnoringCase(blanksTrimmed(c->getInitStringByName("kind")), "interbase") ||
      c->getInitStringByName("password") != kPasswordMask)
    return;
  // An empty lookup result leaves the mask in place.
  const std::string pw =
      runPassword(store, c->getInitStringByName("hostname"), c->getInitStringByName("dbname"));
  if (!pw.empty()) c->setInitByName("password", pw);
}

// Refuses OK while a used substitute is no bare file name, naming the row.
class TJobPathsDialog : public TfrmBatchPaths {
 public:
  TJobPathsDialog(QWidget* parent, std::function<void(const std::string&)> warn)
      : TfrmBatchPaths(parent), FWarn(std::move(warn)) {}

  // The rows run across both grids: first the paths grid, then the extra grid, then anything
  // beyond both, named by its original. Example: with 3 path rows, row index 4 is "Row 2 of
  // Additional local files". Returning before the base accept keeps the dialog open.
  void accept() override {
    TPathList rows;
    getPathList(rows);
    const int first = pathsGrid()->rowCount();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (substituteAllowed(rows[i])) continue;
      const int k = static_cast<int>(i);
      const std::string where =
          k < first ? "Row " + std::to_string(k + 1) + " of \"Simulation components\""
          : k < first + extraGrid()->rowCount()
              ? "Row " + std::to_string(k - first + 1) + " of \"Additional local files\""
              : "The entry for " + rows[i].original;
      FWarn(where + ": the substitute \"" + rows[i].substitute +
            "\" must be a bare file name (no folder, \"..\", comma or control character).");
      return;
    }
    TfrmBatchPaths::accept();
  }

 private:
  std::function<void(const std::string&)> FWarn;
};

}  // namespace

// -- the helper ---------------------------------------------------------------------------------

TCondorHelper::TCondorHelper() = default;
TCondorHelper::~TCondorHelper() = default;

// Once FOstraSet is true, buildSubmitFile no longer reads condor.ini. Module names are lower-cased
// because they are compared with lower-cased library names; support names stay as written because
// they name files.
void TCondorHelper::setOstraLibraries(std::vector<std::string> modules,
                                      std::vector<std::string> support) {
  FOstraSet = true;
  FOstraModules.clear();
  FOstraSupport.clear();
  for (const std::string& m : modules) FOstraModules.push_back(asciiLowerCase(m));
  for (const std::string& s : support) FOstraSupport.push_back(s);
}

// With no FMessage hook, a parentless message box is shown; only Warning gives a warning box, and
// every other kind is informational.
void TCondorHelper::message(TMessageKind kind, const std::string& text) const {
  if (FMessage) {
    FMessage(kind, text);
    return;
  }
  const QString t = QString::fromStdString(text);
  if (kind == TMessageKind::Warning)
    QMessageBox::warning(nullptr, "Verdane", t);
  else
    QMessageBox::information(nullptr, "Verdane", t);
}

// The default button is No, so dismissing the box declines.
bool TCondorHelper::ask(const std::string& question) const {
  if (FAsk) return FAsk(question);
  return QMessageBox::question(nullptr, "Verdane", QString::fromStdString(question),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

namespace {

// A new file beside target, mode 0600 until it is complete; its path.
// `what` begins each error: "Cannot write <file>" or "Cannot copy file <a> to <b>".
std::string tempBeside(const std::string& target, int& fd, const std::string& what) {
  // The temporary file is a hidden name in the target's own folder, so the final rename stays
  // within one folder. Example: "/jobs/a.condor" gives "/jobs/.a.condor.XXXXXX", and a bare
  // "x.sdml" uses ".". mkstemp creates the file with mode 0600.
  const fs::path t(target);
  const fs::path folder = t.has_parent_path() ? t.parent_path() : fs::path(".");
  std::string tmpl = (folder / ("." + t.filename().string() + ".XXXXXX")).string();
  fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw TCondorError(what + ": " + errnoText());
  return tmpl;
}

// lstat does not follow links, so a link at target is caught even when it points nowhere. A target
// that does not exist passes.
void refuseLink(const std::string& target, const std::string& what) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw TCondorError(what + ": " + target + " is a symbolic link");
}

// Syncs and closes fd, then puts the file in place of target; the temporary file goes on
// any failure, and target stays as it was.
void finishTemp(int fd, const std::string& temp, const std::string& target, bool ok,
                std::string reason, mode_t mode, const std::string& what) {
  // The final mode is applied only after the contents were written. fsync runs before the rename
  // so the contents are on disk before they replace the target.
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  // fchmod and fsync failures arrive with an empty reason, so errno is read here. A reason from
  // the caller is kept.
  if (!ok && reason.empty()) reason = errnoText();
  // A close error replaces the reason only when nothing failed before it, so the first failure is
  // what gets reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = errnoText();
  }
  if (ok) {
    try {
      refuseLink(target, what);  // once more: a link may have been put there meanwhile
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
    // rename replaces the target in one step. When it fails the target is untouched and the
    // temporary file is removed below.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      reason = errnoText();
    }
  }
  if (!ok) {
    ::unlink(temp.c_str());
    throw TCondorError(what + ": " + reason);
  }
}

}  // namespace

// Checks for a link before creating the temporary file, and finishTemp checks again. The loop
// retries on EINTR and moves past partial writes; a write of zero bytes stops it with its own
// reason.
void TCondorHelper::writeJobFile(const std::string& path, const std::string& text, unsigned mode) {
  const std::string what = "Cannot write " + path;
  refuseLink(path, what);
  int fd = -1;
  const std::string temp = tempBeside(path, fd, what);
  bool ok = true;
  std::string reason;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      reason = n < 0 ? errnoText() : "nothing could be written";
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  finishTemp(fd, temp, path, ok, reason, mode, what);
}

// The copy keeps the source's mode masked with 0755, so group and others never get write access
// and special bits are dropped. Example: a 0775 source becomes 0755. When stat fails, 0644 is
// used.
void TCondorHelper::copyJobFile(const std::string& src, const std::string& dest) {
  const std::string what = "Cannot copy file " + src + " to " + dest;
  refuseLink(dest, what);
  std::ifstream in(src, std::ios::binary);
  if (!in) throw TCondorError(what + ": " + errnoText());
  struct stat st {};
  const mode_t mode = ::stat(src.c_str(), &st) == 0 ? (st.st_mode & 0755) : 0644;
  int fd = -1;
  const std::string temp = tempBeside(dest, fd, what);
  bool ok = true;
  std::string reason;
  char buf[65536];
  // The last, short read sets the stream's fail state, but its gcount bytes are still written
  // before the loop ends.
  while (ok && in) {
    in.read(buf, sizeof buf);
    std::streamsize got = in.gcount();
    const char* p = buf;
    while (got > 0) {
      const ssize_t n = ::write(fd, p, static_cast<std::size_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        reason = n < 0 ? errnoText() : "nothing could be written";
        break;
      }
      p += n;
      got -= n;
    }
  }
  // bad() marks a real read error, unlike the fail state a normal end of file sets.
  if (ok && in.bad()) {
    ok = false;
    reason = "cannot read " + src;
  }
  finishTemp(fd, temp, dest, ok, reason, mode, what);
}

// FRunDialog lets a caller drive the dialogs instead of exec.
int TCondorHelper::runDialog(QDialog& dialog) const {
  return FRunDialog ? FRunDialog(dialog) : dialog.exec();
}

// Example: "lib.so" passes; "a/b", "..x", "a,b" and a name with a tab fail. Refusing tabs keeps
// settingsText's tab-separated fields intact. Refusing commas keeps transfer_input_files a clean
// comma-separated list.
bool TCondorHelper::isBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (std::strchr("/\\,<>&\"'", static_cast<char>(c))) return false;
  }
  return true;
}

// The suffix test is case-sensitive, so "X.DLL" gives "". Callers read an empty result as "not a
// library".
std::string TCondorHelper::librarySubstitute(const std::string& original) {
  if (!endsWith(original, ".dll") && !endsWith(original, ".so")) return "";
  return libraryFileName(original);
}

// Example: with F "a.condor" and runCount 3, the runs read a.condor_0.sdml to a.condor_2.sdml from
// initialdir D + run_0 to run_2. The transfer items carry "../" because each run starts one folder
// below D. Only entries marked to submit with a bare substitute are listed, and the run's own
// script comes last.
std::string TCondorHelper::submitText(const TCondorJobSpecs& specs, const TPathList& paths,
                                      const std::string& F, const std::string& D, int runCount) {
  std::string s;
  const auto line = [&s](const std::string& l) { s += l + kCRLF; };
  line("# Condor submit file for Verdane");
  line("Universe     = " + specs.universe);
  line(std::string("Executable   = ") + kRunner);
  line("Requirements = " + specs.requirements);
  line("when_to_transfer_output = ON_EXIT");
  if (specs.useLogFile) line("Log        = logs/run.log");
  if (specs.logStdOut) line("output     = logs/run.out");
  line("error      = logs/run.err");
  std::vector<std::string> items;
  for (const TPathSubst& e : paths)
    if (e.doSubmit && !e.substitute.empty() && isBareFileName(e.substitute))
      items.push_back("../" + e.substitute);
  items.push_back("../" + F + "_$(Process).sdml");
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i)
    list += (i ? std::string(", \\") + kCRLF : "") + items[i];
  line("transfer_input_files = " + list);
  line("");
  line("initialdir = " + withSlash(D) + "run_$(Process)");
  line("Arguments = " + F + "_$(Process).sdml");
  line("Queue " + std::to_string(runCount));
  line("");
  return s;
}

// One line per entry: original, substitute, then the doSubstitute, doCopy, doSubmit and show flags
// as -1 or 0, tab-separated with CRLF endings. This is the form applySettings reads back.
std::string TCondorHelper::settingsText(const TPathList& paths) {
  std::string s;
  const auto flag = [](bool b) { return b ? "-1" : "0"; };
  for (const TPathSubst& e : paths) {
    s += e.original + "\t" + e.substitute + "\t" + flag(e.doSubstitute) + "\t" + flag(e.doCopy) +
         "\t" + flag(e.doSubmit) + "\t" + flag(e.show) + kCRLF;
  }
  return s;
}

// Each line is split at tabs into at most six fields, and anything after the sixth is ignored. A
// line is matched to an entry by original, ignoring case. Lines with an empty first field or no
// match are skipped. The result lists the 1-based line numbers whose changes would break
// substituteAllowed; those entries stay unchanged. Empty lines are kept by splitLines, so the
// numbers match the file.
std::vector<int> TCondorHelper::applySettings(const std::string& text, TPathList& paths) {
  std::vector<int> refused;
  const std::vector<std::string> lines = splitLines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::string> f;
    std::size_t pos = 0;
    while (f.size() < 6) {
      const std::size_t tab = lines[n].find('\t', pos);
      f.push_back(lines[n].substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    if (f.empty() || f[0].empty()) continue;
    auto it = std::find_if(paths.begin(), paths.end(), [&](const TPathSubst& e) {
      return sameTextIgnoringCase(e.original, f[0]);
    });
    if (it == paths.end()) continue;
    // A short line changes only the fields it has.
    TPathSubst e = *it;
    if (f.size() > 1) e.substitute = f[1];
    bool* flags[] = {&e.doSubstitute, &e.doCopy, &e.doSubmit, &e.show};
    // Fields 2 to 5 map to doSubstitute, doCopy, doSubmit and show. A flag that does not parse
    // keeps its value.
    for (std::size_t k = 2; k < f.size(); ++k) readFlag(f[k], *flags[k - 2]);
    if (!substituteAllowed(e)) {
      refused.push_back(static_cast<int>(n + 1));
      continue;
    }
    *it = e;
  }
  return refused;
}

// For a library, the file resolved against the program folder is preferred when it exists.
// Otherwise the original path is used.
std::string TCondorHelper::copySource(const TPathSubst& entry) const {
  const std::string dir = FProgramDir.empty() ? TOSInterface::getAppDir(nullptr) : FProgramDir;
  if (!librarySubstitute(entry.original).empty()) {
    const std::string mapped = resolveLibraryPath(entry.original, dir);
    if (TOSInterface::fileExists(mapped)) return mapped;
  }
  return entry.original;
}

// D already ends in a separator. A missing source only warns and the rest are still copied. The
// same-file check keeps a file from being copied onto itself.
void TCondorHelper::copyEngineFiles(const std::string& D) const {
  const std::string programDir =
      withSlash(FProgramDir.empty() ? TOSInterface::getAppDir(nullptr) : FProgramDir);
  const std::string shared = withSlash(
      FSharedDir.empty() ? TOSInterface::getCommonFilesDir() + "/Verdane/DXL" : FSharedDir);
  std::vector<std::pair<std::string, std::string>> copies;  // source, then the last place looked
  for (const char* name : kEngineFiles) {
    const std::string first = shared + name;
    copies.emplace_back(TOSInterface::fileExists(first) ? first : programDir + name, name);
  }
  copies.emplace_back(programDir + kRunner, kRunner);
  for (const auto& [src, name] : copies) {
    if (!TOSInterface::fileExists(src)) {
      message(TMessageKind::Warning, "Cannot copy file " + src);
      continue;
    }
    if (!isSameFile(src, D + name)) copyJobFile(src, D + name);
  }
}

// Everything one build holds; released however the build ends.
struct TCondorHelper::TBuild {
  TCWSimulation work;
  std::unique_ptr<TProgressForm> progress;
  std::vector<std::string> scripts;
};

// Returns false when the specs dialog is cancelled or the scripts name no file, and true when the
// paths dialog is cancelled (nothing written) or the job is written. Write failures throw
// TCondorError. Example: "/jobs/a.condor" gives F "a.condor" and D "/jobs/".
bool TCondorHelper::buildSubmitFile(QWidget* owner, const TCWSimulation& simulation,
                                    const std::string& submitFile,
                                    const std::string& workingFolder) {
  const fs::path submit(submitFile);
  const std::string F = submit.filename().string();
  const std::string D = withSlash(submit.parent_path().string());

  TCondorJobSpecs specs;
  {
    TfrmBatchSpecs dlg(owner);
    dlg.setSimIsMultiDimensional(simulation.hasMultiDimensions());
    dlg.setRequirements(QString::fromStdString(FRequirements));
    dlg.setRunAnalysis(FRunAnalysis);
    // A cancelled specs dialog leaves FRequirements and FRunAnalysis as they were.
    if (runDialog(dlg) != QDialog::Accepted) return false;
    FRequirements = dlg.Requirements().toStdString();
    FRunAnalysis = dlg.RunAnalysis();
    specs.universe = dlg.Universe().toStdString();
    specs.useLogFile = dlg.UseLogFile();
    specs.logStdOut = dlg.LogStdOut();
    specs.requirements = FRequirements;
  }

  // The runs are built on a copy, so the document and its own run list stay as they were.
  TBuild b;
  b.work.setProgramDir(simulation.programDir());
  b.work.copyFrom(simulation);
  std::vector<std::string> passwordHolders;
  {
    TArrDXLComp all;
    b.work.getAllComps(all);
    const TCredentialStore store = TCredentialStore::forUser();
    // Factor values are handled too, because they are components whose values end up in the runs.
    for (TDXLComponent* c : all) {
      fillJobPassword(c, store);
      blankLocalPasswords(c, passwordHolders);
    }
    for (int i = 0; i < b.work.getFactorValueCount(); ++i) {
      fillJobPassword(b.work.getFactorValue(i), store);
      blankLocalPasswords(b.work.getFactorValue(i), passwordHolders);
    }
  }

  b.progress = std::make_unique<TProgressForm>(owner);
  {
    TWaitCursor busy;
    b.progress->show();
    b.progress->SetMsg("Building the Analysis");
    b.progress->setProgress(0);
    b.progress->StartSimTimer(&b.work);
    // The analysis is built only when asked for and the simulation is multi-dimensional. Otherwise
    // the run list is reset to one run: a plain TDXLSimulation copy of the work.
    if (FRunAnalysis && b.work.hasMultiDimensions()) {
      b.work.buildAnalysis(FMaxSimsInMemory);
    } else {
      b.work.ProcessList().clear();
      TDXLSimulation scratch;
      scratch.setProgramDir(b.work.programDir());
      scratch.copyFrom(static_cast<const TDXLSimulation&>(b.work));
      TNameArray names;
      names[0] = b.work.Name();
      b.work.addSimToProcessList(scratch, 1, names, FMaxSimsInMemory);
    }
    b.progress->StopSimTimer();
  }

  // Collecting the paths of every script.
  b.progress->SetMsg("Collecting information");
  TScriptTool tool;
  TPathList paths;
  const int N = b.work.ProcessList().count();
  for (int i = 0; i < N; ++i) {
    b.scripts.push_back(b.work.ProcessList().getProc(i)->Script());
    tool.findUniqueScriptPaths(b.scripts.back(), paths);
    // Collecting fills the bar up to 40. Example: with N=4 and i=3, 3*100/4 = 75, then 75*40/100 =
    // 30. With N zero the loop never divides.
    b.progress->setProgress(i * 100 / N * 40 / 100);
  }
  for (TPathSubst& e : paths) {
    const std::string lib = librarySubstitute(e.original);
    if (lib.empty()) continue;
    // Every library path is sent and copied under its bare file name, and the scripts are
    // rewritten to it.
    e.doSubstitute = e.doCopy = e.doSubmit = true;
    e.substitute = lib;
  }
  b.progress->setProgress(70);
  // This returns before any engine file is copied or job file written.
  if (paths.empty()) {
    b.progress->hide();
    message(TMessageKind::Information,
            "The simulation scripts name no file or library, so no job files were written.");
    return false;
  }

  {
    TWaitCursor busy;
    copyEngineFiles(D);
    b.progress->setProgress(80);
    // `found` marks where the script paths end; everything added after it is an extra file.
    const std::size_t found = paths.size();

    // Ostra modules need their framework's support libraries beside them.
    if (!FOstraSet) {
      const std::string dir = FProgramDir.empty() ? TOSInterface::getAppDir(nullptr) : FProgramDir;
      try {
        TIniFile ini(withSlash(dir) + "condor.ini");
        FOstraModules.clear();
        for (const std::string& m : listFrom(ini.readString("ostra", "modules", "")))
          FOstraModules.push_back(asciiLowerCase(m));
        FOstraSupport = listFrom(ini.readString("ostra", "support", ""));
      } catch (const TIniFileError&) {
        FOstraModules.clear();
        FOstraSupport.clear();
      }
    }
    // Only the first script path whose library file name is a listed module adds support files.
    // They are taken from the folder that module will be copied from, and only those that exist
    // are added.
    for (std::size_t i = 0; i < found; ++i) {
      const std::string lib = asciiLowerCase(libraryFileName(paths[i].original));
      if (std::find(FOstraModules.begin(), FOstraModules.end(), lib) == FOstraModules.end())
        continue;
      const std::string folder = withSlash(fs::path(copySource(paths[i])).parent_path().string());
      for (const std::string& name : FOstraSupport) {
        if (!TOSInterface::fileExists(folder + name)) continue;
        TPathSubst e;
        e.original = folder + name;
        e.substitute = asciiLowerCase(name);
        e.doCopy = e.doSubmit = e.show = true;
        paths.push_back(e);
      }
      break;  // the support files of the first such module
    }

    // Files already in the job folder may go along.
    std::vector<std::string> local;
    std::error_code ec;
    // With an error_code, a missing or unreadable folder gives no local files instead of throwing.
    for (const auto& f : fs::directory_iterator(D, ec))
      if (f.is_regular_file(ec)) local.push_back(f.path().filename().string());
    std::sort(local.begin(), local.end());
    // Files are taken pattern by pattern, each in name order, and a name already used as a
    // substitute is skipped.
    for (const char* pattern : kLocalPatterns) {
      for (const std::string& name : local) {
        if (!endsWith(asciiLowerCase(name), pattern)) continue;
        const bool known = std::any_of(paths.begin(), paths.end(), [&](const TPathSubst& e) {
          return sameTextIgnoringCase(e.substitute, name);
        });
        if (known) continue;
        TPathSubst e;
        e.original = e.substitute = name;
        e.doSubmit = e.show = true;
        paths.push_back(e);
      }
    }

    // The settings of an earlier build, from this folder or else the working folder.
    std::string cfg = D + kSettingsFile;
    if (!TOSInterface::fileExists(cfg)) cfg = withSlash(workingFolder) + kSettingsFile;
    std::string cfgText;
    // The settings are applied after the extras are added, so they can change those entries too.
    if (TOSInterface::fileExists(cfg) && readText(cfg, cfgText)) {
      const std::vector<int> refused = applySettings(cfgText, paths);
      if (!refused.empty()) {
        std::string lines;
        for (int n : refused) lines += (lines.empty() ? "" : ", ") + std::to_string(n);
        message(TMessageKind::Warning,
                (refused.size() == 1 ? "Line " : "Lines ") + lines + " of " + cfg +
                    " were ignored: their substitute is not a bare file name.");
      }
    }
    b.progress->setProgress(90);
    // The files found beside the programs go to their own list last one first, the order the
    // job's page, transfer list and settings keep.
    TPathList extra(paths.rbegin(), paths.rend() - static_cast<std::ptrdiff_t>(found));
    paths.resize(found);
    b.progress->setProgress(100);
    b.progress->hide();

    TJobPathsDialog dlg(owner, [this](const std::string& t) { message(TMessageKind::Warning, t); });
    dlg.init(paths, &extra, true, true, true);
    dlg.setInstructions(
        "Adjust the paths found in the simulation and ensure that the required files are "
        "submitted for the Condor job.");
    // The wait cursor is lifted while the user edits the paths and put back afterwards.
    QApplication::restoreOverrideCursor();
    const int answer = runDialog(dlg);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (answer != QDialog::Accepted) return true;
    dlg.getPathList(paths);
  }

  // The warning comes after the user accepted the paths and before any script holding the password
  // is written.
  if (!passwordHolders.empty()) {
    std::string names;
    for (const std::string& n : passwordHolders) names += (names.empty() ? "" : ", ") + n;
    message(TMessageKind::Warning,
            "The job scripts hold the database password of the output component " + names +
                ", which writes to a database server. Keep the job folder private.");
  }

  TWaitCursor busy;
  TProgressForm writing(owner);
  writing.show();
  writing.SetMsg("Writing scripts");
  writing.setProgress(1);
  const int written = static_cast<int>(b.scripts.size());
  for (int i = 0; i < written; ++i) {
    const std::string name = F + "_" + std::to_string(i) + ".sdml";
    // Scripts get mode 0600 because they may hold the database passwords filled in above.
    writeFile(D + name, tool.modifyScriptPaths(b.scripts[static_cast<std::size_t>(i)], paths),
              0600);
    // Example: with 4 scripts the bar goes 25, 50, 75, 100.
    writing.setProgress((i * 100 + 100) / written);
  }
  writeFile(submitFile, submitText(specs, paths, F, D, written), 0644);
  for (int i = 0; i < written; ++i) {
    std::error_code ec;
    const std::string run = D + "run_" + std::to_string(i);
    // Each run folder needs logs/, because the submit file names logs/run.* relative to initialdir
    // run_N.
    fs::create_directories(run + "/logs", ec);
    if (ec) throw TCondorError("Cannot create the folder " + run + "/logs: " + ec.message());
  }
  for (const TPathSubst& e : paths) {
    // Copies only entries marked to copy that have a source and a bare substitute. A missing
    // source, or a source that is already the destination, is skipped.
    if (!e.doCopy || e.original.empty() || e.substitute.empty() || !isBareFileName(e.substitute))
      continue;
    const std::string src = copySource(e);
    const std::string dest = D + e.substitute;
    if (!TOSInterface::fileExists(src) || isSameFile(src, dest)) continue;
    // A file of the folder that is not the job's own is replaced only when the user says so.
    if (pathEntryExists(dest) && !sameContent(src, dest) &&
        !ask("The job folder already holds a different " + e.substitute + ".\r\nReplace it with " +
             src + "?"))
      continue;
    copyJobFile(src, dest);
  }
  // The settings go to both folders. The next build looks in the job folder first and then the
  // working folder.
  const std::string settings = settingsText(paths);
  writeFile(withSlash(workingFolder) + kSettingsFile, settings, 0644);
  writeFile(D + kSettingsFile, settings, 0644);
  writing.hide();
  message(TMessageKind::Information, "Your Condor file has been saved as:\r\n" + submitFile);
  return true;
}

// -- the main window's command ------------------------------------------------------------------

bool prepareCondorJob(QWidget* parent, const TCWSimulation& simulation, const QString& documentPath,
                      TNVSession& session) {
  // Example: "/m/sim.sdml" proposes "/m/sim.condor". With no document, the working path +
  // "job.condor" is proposed.
  const QFileInfo doc(documentPath);
  const QString start = documentPath.isEmpty()
                            ? QString::fromStdString(session.WorkingPath()) + "job.condor"
                            : doc.absolutePath() + "/" + doc.completeBaseName() + ".condor";
  QString file = QFileDialog::getSaveFileName(parent, "Save Condor script", start,
                                              "Condor submit file (*.condor);;All Files (*)");
  if (file.isEmpty()) return false;
  // The check is case-sensitive, so "x.CONDOR" becomes "x.CONDOR.condor".
  if (!file.endsWith(".condor")) file += ".condor";
  TCondorHelper helper;
  helper.setRequirements(session.CondorRequirements());
  helper.setRunAnalysis(session.CondorRunAnalysis());
  helper.setMaxSimsInMemory(session.MaxSimsInMemory());
  // The settings are stored only when the build returned true, which includes a cancelled paths
  // dialog.
  try {
    if (!helper.buildSubmitFile(parent, simulation, file.toStdString(), session.WorkingPath()))
      return false;
  } catch (const std::exception& e) {
    QMessageBox::critical(parent, "Error", QString::fromUtf8(e.what()));
    return false;
  }
  // A failure to store the settings is shown, but the job still counts as prepared.
  try {
    storeCondorSettings(helper, session);
  } catch (const std::exception& e) {
    QMessageBox::critical(parent, "Error", QString::fromUtf8(e.what()));
  }
  return true;
}

// Example: "a\r\nb\n" loses its trailing break and is stored as "a b".
void storeCondorSettings(const TCondorHelper& helper, TNVSession& session) {
  // The settings file holds one line a value: the expression's lines go in joined by blanks,
  // which Condor reads the same.
  std::string r = helper.Requirements();
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == '\r' || r[i] == '\n') {
      if (r[i] == '\r' && i + 1 < r.size() && r[i + 1] == '\n') ++i;
      joined += ' ';
    } else {
      joined += r[i];
    }
  }
  session.setCondorRequirements(joined);
  session.setCondorRunAnalysis(helper.RunAnalysis());
}

// Loads the document into a fresh simulation with every registered model and the document's
// folder. When createSimulation fails, false is returned without a message here.
bool prepareCondorJob(QWidget* parent, const QString& documentPath, TNVSession& session) {
  std::string bytes;
  {
    std::ifstream in(documentPath.toStdString(), std::ios::binary);
    if (!in) {
      QMessageBox::critical(parent, "Error", "Cannot open file " + documentPath);
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  TModelRegistry registry(kProductKey);
  TCWSimulation sim;
  if (!sim.createSimulation(documentTextFromBytes(bytes), &registry.getAllModels(),
                            QFileInfo(documentPath).absolutePath().toStdString()))
    return false;
  return prepareCondorJob(parent, sim, documentPath, session);
}

}  // namespace vdn
