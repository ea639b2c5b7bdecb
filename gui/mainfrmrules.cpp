/*
 * Window-free helpers behind the main window: classifying and checking files to open, reading and
 * writing files, message texts, child and main window geometry, command states, and the exit
 * sequence. Most functions take plain values and return a result, so the main window supplies the
 * facts and applies the outcome. runExit drives a TExitParts object instead, asking every question
 * before it settles saves and closes windows.
 */
#include "gui/mainfrmrules.h"

#include "core/proclist.h"
#include "core/stdstrng.h"
#include "gui/cwsim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vdn {

// The suffix counts only when the last dot lies in the last path component, and case is ignored.
// "a.b/file" gives Unknown; "x/Run.VDS" gives Document.
TOpenKind openKindForFile(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return TOpenKind::Unknown;
  const std::string ext = asciiLowerCase(path.substr(dot + 1));
  if (ext == "vds" || ext == "cws") return TOpenKind::Document;
  if (ext == "vdl" || ext == "cwb") return TOpenKind::Batch;
  if (ext == "sffl") return TOpenKind::FarmSystem;
  if (ext == "sdml" || ext == "sim") return TOpenKind::Script;
  return TOpenKind::Unknown;
}

std::string cannotOpenReason(const std::string& path) {
  struct stat st {};
  // An empty path and any stat failure are both reported as a missing file.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "File does not exist";
  if (!S_ISREG(st.st_mode)) return "Not a regular file";
  // The readability check uses the system's error text as the reason.
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

std::string cannotOpenText(const std::string& path, const std::string& why) {
  return "Cannot open file\r\n" + path + "\r\n\r\n" + why;
}

std::string readFileText(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  *ok = static_cast<bool>(in) || in.eof();
  return ss.str();
}

bool writeNewPrivateFile(const std::string& path, const std::string& text) {
  // O_EXCL with O_NOFOLLOW makes the open fail if anything, including a symbolic link, already
  // exists at the path. Mode 0600 limits access to the owner, and the umask can only narrow it
  // further.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // Writes may be partial, so the loop continues from where the last one ended; for example, 10
  // bytes might go as 6 and then 4.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // On an error or a zero-byte write, the partial file is closed and removed, so no truncated
    // file remains.
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The result of close counts too, since a write error can be reported only when the file is
  // closed.
  return ::close(fd) == 0;
}

// For example, 3 children give "Untitled-3".
std::string untitledTitle(int children) { return "Untitled-" + std::to_string(children); }

std::string withDefaultSuffix(const std::string& path, const std::string& ext) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A name ending in a dot counts as having no suffix, so "run." becomes "run..vds". A dot only in
  // a directory name is ignored, and an empty path stays empty.
  const bool noSuffix = dot == std::string::npos || dot + 1 == name.size();
  return path.empty() || !noSuffix ? path : path + ext;
}

std::string upgradedQuestion(const std::string& backup) {
  return "The simulation has been upgraded and a backup copy stored as \r\n\r\n" + backup +
         "\r\n\r\nDo you want to open the upgraded simulation now?";
}

TRepositorySplit repositorySplit(bool open, int total, int panelHeight) {
  // Shut: the area keeps a nominal height of 1 and the panel gets 0.
  if (!open) return {1, 0};
  // Example with total 800: a stored height of 700 is capped at 600, leaving the area 200; a
  // stored height of 0 or less gives the panel 200 and the area 600. The area never drops below 1.
  const int panel = panelHeight > 0 ? std::min(panelHeight, 3 * total / 4) : total / 4;
  return {std::max(1, total - panel), panel};
}

std::vector<TRect> tileRects(int areaWidth, int areaHeight, const std::vector<TSize>& least) {
  std::vector<TRect> out;
  const int n = static_cast<int>(least.size());
  if (n == 0) return out;
  int cols = 1;
  while (cols * cols < n) ++cols;
  const int rows = (n + cols - 1) / cols;
  const int w = std::max(1, areaWidth / cols), h = std::max(1, areaHeight / rows);
  for (int i = 0; i < n; ++i) {
    const TSize& l = least[static_cast<std::size_t>(i)];
    // Example: a 900 by 600 area with 5 children gives 300 by 300 tiles, and child 4 sits at
    // (300,300). A child whose least width is 400 gets 400 and overlaps its neighbour.
    out.push_back({(i % cols) * w, (i / cols) * h, std::max(w, l.width), std::max(h, l.height)});
  }
  return out;
}

TRect placementOnScreen(int left, int top, int right, int bottom, const TRect& area) {
  // The area's last pixel column and row, as a window system counts them.
  const int areaRight = area.x + area.width - 1, areaBottom = area.y + area.height - 1;
  // Size is at least 200 by 150 and at most the area, but never below those minimums even when the
  // area is smaller.
  const int width = std::clamp(right - left, 200, std::max(200, area.width));
  const int height = std::clamp(bottom - top, 150, std::max(150, area.height));
  // Position keeps the right and bottom edges within the area's last pixel. Example: area x 0 and
  // width 1000 (last column 999), window width 300, left 800, so x is clamped to 699.
  const int x = std::clamp(left, area.x, std::max(area.x, areaRight - width));
  const int y = std::clamp(top, area.y, std::max(area.y, areaBottom - height));
  return {x, y, width, height};
}

std::string windowMenuCaption(int index, std::string title) {
  // Removes every "[*]" window-modified placeholder, not just the first.
  for (std::size_t at; (at = title.find("[*]")) != std::string::npos;) title.erase(at, 3);
  // Index 0 gives "&1 title"; from index 9 on, the title carries no accelerator.
  return index < 9 ? "&" + std::to_string(index + 1) + " " + title : title;
}

TMenuState menuState(const TActiveChild& a) {
  TMenuState m;
  m.save = a.simulation || a.browser || a.batch;
  m.exportShown = a.simulation;
  m.condorShown = a.simulation;
  // Print covers the same three cases that printActive handles.
  m.print = a.browser || a.models || (a.simulation && a.managerScriptShowing);
  m.printPreviewShown = a.browser;
  m.initialise = a.any && a.simulation && a.modelSelected;
  m.simulationCommands = a.simulation;
  m.runCaption = a.simulation && a.running ? "S&top" : "&Run";
  return m;
}

// Asks questions in child order and stops at the first refusal. A refused child is not in either
// list, so only children that already answered are kept open.
bool runExit(TExitParts& parts, bool endingOnSignal) {
  std::vector<std::size_t> simulations, batches;
  const auto keepOpen = [&] {
    for (std::size_t i : simulations) parts.keepOpen(i);
    for (std::size_t i : batches) parts.keepOpen(i);
    return false;
  };
  const std::vector<TExitParts::TChild> children = parts.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i] == TExitParts::TChild::Simulation) {
      if (!parts.askSimulation(i)) return keepOpen();
      simulations.push_back(i);
    } else if (children[i] == TExitParts::TChild::Batch) {
      if (!parts.askBatch(i)) return keepOpen();
      batches.push_back(i);
    }
  }
  // When ending on a signal, the repository question is skipped.
  if (parts.hasRepository() && !endingOnSignal && !parts.askRepository()) return keepOpen();
  // Saves begin only after every question has been accepted. A cancelled save, or a failed
  // closeAll, still returns every answered window to asking.
  for (std::size_t i : simulations)
    if (!parts.settleSimulation(i)) return keepOpen();
  if (!parts.closeAll()) return keepOpen();
  parts.saveLayout();
  return true;
}

bool libraryQuestionNeedsNoAnswer(const std::string& message) {
  // Detected only by the literal text "Original: (no date)" somewhere in the message.
  return message.find("Original: (no date)") != std::string::npos;
}

std::string alreadyInstalledText(const std::string& fileName, const std::string& palette) {
  return asciiUpperCase(fileName) + " already exists on the " + asciiUpperCase(palette) + " tab!";
}

std::string cannotLoadModelText(const std::string& library) {
  return asciiUpperCase(library) + " cannot be loaded as a Verdane model!";
}

std::string resultsMismatchQuestion(const std::vector<std::string>& titles) {
  std::string text = "You have changed the settings for ";
  // Titles are joined by "\r"; ["A","B"] gives "…settings for A\rB\rand the results…".
  for (std::size_t i = 0; i < titles.size(); ++i) text += (i ? "\r" : "") + titles[i];
  return text +
         "\rand the results will not match the current input values.\r\r"
         "Do you want to continue to show the results?";
}

std::vector<TResultRun> resultRuns(TCWSimulation& doc) {
  std::vector<TResultRun> runs;
  if (!doc.hasMultiDimensions()) return runs;
  // The factor count is capped at MAX_FACTORS, and each process's FactorValueNames must hold at
  // least that many entries.
  const int factors = std::min(doc.getFactorCount(), MAX_FACTORS);
  TProcessList& list = doc.ProcessList();
  for (int i = 0; i < list.count(); ++i) {
    TProcessInst* p = list.getProc(i);
    TResultRun r;
    r.runID = p->Runid;
    for (int k = 0; k < factors; ++k) {
      const std::string& name = p->FactorValueNames[static_cast<std::size_t>(k)];
      r.valueNames.push_back(name);
      // For example, the names "Low" and "Wet" give the description "Low, Wet".
      if (k > 0) r.descr += ", ";
      r.descr += name;
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

}  // namespace vdn
