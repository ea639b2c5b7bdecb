/*
 * Builds a static HTML report from an ordered list of sections that the engine owns and creates
 * through the typed add calls. generateReport clears the warnings and manifest, builds a head that
 * either holds an in-line style block read from the style-sheet file or links to it, then adds
 * each selected top-level section's HTML under an anchor numbered by its list position. It writes
 * either the one page or a frame set with a content page and an index page. Every write goes
 * through writePageText, which records the path in the manifest, and each section's warnings and
 * written files are merged with duplicates dropped.
 */
#include "reports/engine.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/datatext.h"
#include "reports/fileurl.h"
#include "reports/gridsect.h"
#include "reports/pagefile.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {

namespace {

constexpr const char* kDocType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";
constexpr const char* kContentType =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";

// The style sheet's lines; false when it cannot be read.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
  // The file is read as raw bytes and decoded by textFromBytes. Lines are split on LF and a
  // trailing CR is removed, so CR LF and LF files give the same lines, and a final newline adds no
  // empty line.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  const std::string text = textFromBytes(bytes, true);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string replaceExtension(const std::string& file, const std::string& suffix) {
  const std::size_t slash = file.find_last_of("/\\");
  const std::size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder, so the suffix is appended instead:
  // "out.d/report" becomes "out.d/report_main.html". Only the last dot counts, so "a.b.html"
  // becomes "a.b_main.html".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + suffix;
  return file.substr(0, dot) + suffix;
}

TReportEngine::TReportEngine(const std::string& name) : ReportName(name) {}

// Deleting the sections here destroys every owned section along with the engine.
TReportEngine::~TReportEngine() { deleteSections(); }

template <class T>
T* TReportEngine::addSection(const std::string& sName, const std::string& sHeading,
                             const std::string& descr, bool selected) {
  // The section is filled in before it joins the list. The returned pointer stays valid until the
  // section is deleted, because moving the unique_ptr inside the vector never moves the section
  // itself.
  auto s = std::make_unique<T>();
  s->Name = sName;
  s->Heading = sHeading;
  s->setDescr(descr);
  s->Selected = selected;
  T* raw = s.get();
  FSectionsList.push_back(std::move(s));
  return raw;
}

TDataTable* TReportEngine::addDataSection(const std::string& sName, const std::string& sHeading,
                                          const std::string& descr, bool selected) {
  return addSection<TDataTable>(sName, sHeading, descr, selected);
}
TTextSection* TReportEngine::addTextSection(const std::string& sName, const std::string& sHeading,
                                            const std::string& descr, bool selected) {
  return addSection<TTextSection>(sName, sHeading, descr, selected);
}
TDataText* TReportEngine::addDataTextSection(const std::string& sName, const std::string& sHeading,
                                             const std::string& descr, bool selected) {
  return addSection<TDataText>(sName, sHeading, descr, selected);
}
TSummaryTable* TReportEngine::addSummarySection(const std::string& sName,
                                                const std::string& sHeading,
                                                const std::string& descr, bool selected) {
  return addSection<TSummaryTable>(sName, sHeading, descr, selected);
}

TDataChart* TReportEngine::addChartSection(const std::string& sName, const std::string& sHeading,
                                           const std::string& descr, bool selected) {
  TDataChart* c = addSection<TDataChart>(sName, sHeading, descr, selected);
  std::string name = sName;
  const std::size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first);
  // If the name was all blanks it is empty by now, find_last_not_of returns npos and npos + 1
  // wraps to 0, so erase leaves it empty. "  Milk yield " becomes "Milk_yield" before
  // chartFileName.
  name.erase(name.find_last_not_of(' ') + 1);
  std::replace(name.begin(), name.end(), ' ', '_');
  c->ChartName = chartFileName(name);
  return c;
}
TGridSection* TReportEngine::addGridSection(const std::string& sName, const std::string& sHeading,
                                            const std::string& descr, bool selected) {
  return addSection<TGridSection>(sName, sHeading, descr, selected);
}

TReportComponent* TReportEngine::getSection(int index) const {
  // Index 1 is the first section here, while moveSection counts from 0.
  if (index < 1 || index > sectionCount()) return nullptr;
  return FSectionsList[static_cast<std::size_t>(index - 1)].get();
}

TReportComponent* TReportEngine::getSection(const std::string& name) const {
  for (const auto& s : FSectionsList)
    if (s->Name == name) return s.get();
  return nullptr;
}

TReportComponent* TReportEngine::getSection(const std::string& name, bool selected) const {
  // Both the exact name and the Selected flag must match.
  for (const auto& s : FSectionsList)
    if (s->Name == name && s->Selected == selected) return s.get();
  return nullptr;
}

bool TReportEngine::deleteSection(const std::string& sName) {
  // Only the first case-insensitive match is removed, and erasing its unique_ptr destroys that
  // section.
  auto it = std::find_if(FSectionsList.begin(), FSectionsList.end(),
                         [&](const auto& s) { return sameTextIgnoringCase(s->Name, sName); });
  if (it == FSectionsList.end()) return false;
  FSectionsList.erase(it);
  return true;
}

void TReportEngine::moveSection(int curIndex, int newIndex) {
  const int n = sectionCount();
  if (curIndex < 0 || curIndex >= n || newIndex < 0 || newIndex >= n || curIndex == newIndex)
    return;
  // The section is erased first and then inserted at newIndex in the shortened list, so it ends at
  // newIndex: moving 0 to 2 in [A,B,C] gives [B,C,A].
  auto s = std::move(FSectionsList[static_cast<std::size_t>(curIndex)]);
  FSectionsList.erase(FSectionsList.begin() + curIndex);
  FSectionsList.insert(FSectionsList.begin() + newIndex, std::move(s));
}

void TReportEngine::deleteSections() {
  while (!FSectionsList.empty()) FSectionsList.pop_back();
}

void TReportEngine::warn(const std::string& text) {
  // The linear search keeps warnings in the order first seen and drops repeats.
  if (std::find(FWarnings.begin(), FWarnings.end(), text) == FWarnings.end())
    FWarnings.push_back(text);
}

void TReportEngine::writePage(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets CR LF, the last one included.
  for (const auto& l : lines) text += l + CRLF;
  writePageText(path, text);
}

void TReportEngine::writePageText(const std::string& path, const std::string& text) {
  // The path joins the manifest only after writePageFile returns, and only once however often it
  // is rewritten.
  writePageFile(path, text);
  if (std::find(FManifest.begin(), FManifest.end(), path) == FManifest.end())
    FManifest.push_back(path);
}

bool TReportEngine::generateReport() {
  FWarnings.clear();
  // A report is what this generation writes: files of an earlier report of this engine are
  // not its own, neither to save with it nor to delete when it closes.
  FManifest.clear();
  // The title is escaped once here and used in the page title, in the default first heading and in
  // the frame set's title.
  const std::string title = htmlEscape(Title);
  const std::string head = std::string(kContentType) + CRLF +
                           "<meta name=\"description\" content=\"main\">" + CRLF + "<title>" +
                           title + "</title>" + CRLF;

  std::string style;
  if (InlineStyleSheet) {
    std::vector<std::string> lines;
    if (readLines(StyleSheet, lines)) {
      // The file's lines are wrapped in a style element and an HTML comment; StyleText is rebuilt
      // so it always matches the last block written.
      lines.insert(lines.begin(), {"<style TYPE=\"text/css\">", "<!--"});
      lines.push_back("-->");
      lines.push_back("</STYLE>");
      StyleText.clear();
      for (const auto& l : lines) StyleText += l + CRLF;
      style = StyleText;
    } else {
      // The report is still worth having without its style.
      StyleText.clear();
      warn("Cannot open file \"" + StyleSheet + "\"");
    }
  } else if (!StyleSheet.empty()) {
    // A linked style sheet is referred to by its file URL; with no path and no in-line sheet, the
    // head has no style.
    style = "<link rel=\"STYLESHEET\" href=\"" + fileURL(StyleSheet) + "\" type=\"text/css\">";
  }
  const std::string headElement =
      std::string("<head>") + CRLF + head + style + CRLF + "</head>" + CRLF;

  std::string dateLine;
  if (IncludeDateTime)
    dateLine = "<div style=\"text-align: right;\">" +
               formatReportDateTime("dd mmm yyyy hh:mm", Clock ? Clock() : localNowDateTime()) +
               "</div>" + CRLF;
  std::string footer;
  if (!ReportFooter.empty())
    footer = "<div style=\"text-align: left;\">" + ReportFooter + "</div>" + CRLF;
  const std::string firstHeading =
      !FormattedTitle.empty() ? FormattedTitle : "<h1>" + title + "</h1>";

  // The content page in file form: the document type line and its empty line, then the
  // page, each line ending CR LF. Sections are appended in place, as they may be large.
  std::string content = std::string(kDocType) + CRLF + CRLF;
  content += std::string("<html>") + CRLF + headElement;
  content += std::string("<body>") + CRLF + dateLine + firstHeading + CRLF;
  std::vector<std::size_t> written;
  const std::size_t count = FSectionsList.size();
  for (std::size_t i = 0; i < count; ++i) {
    TReportComponent& s = *FSectionsList[i];
    // The percent is taken before each section, so four sections report 0, 25, 50 and 75. A false
    // answer stops the loop, but the page is still finished and written with the sections already
    // added. count is at least 1 inside the loop, so there is no division by zero.
    if (ProgressCallback && !ProgressCallback(static_cast<int>(i * 100 / count), s.Heading)) break;
    // Unselected sections and sections with a parent are skipped, although progress is still
    // reported for them.
    if (!s.Selected || s.ParentSection) continue;
    // getHTML runs first, so the warnings and written files copied next are the ones this call
    // produced.
    std::string html = s.getHTML();
    for (const auto& w : s.Warnings) warn(w);
    for (const auto& f : s.WrittenFiles)
      if (std::find(FManifest.begin(), FManifest.end(), f) == FManifest.end())
        FManifest.push_back(f);
    // A section that returns no HTML still shows its heading, followed by a no-data note.
    if (html.empty()) html = s.FormattedHeading() + "<br><i>No data available.</i>";
    // The anchor is the 0-based list position, not a count of written sections, so skipped
    // sections leave gaps; the index links use the same number.
    content += "<a name=\"" + std::to_string(i) + "\"></a>";
    content += html;
    content += "<br>";
    content += CRLF;
    if (UseHeaderRows) content += "<hr>";
    written.push_back(i);
  }
  content += footer + CRLF + "</body>" + CRLF;
  content += std::string(CRLF) + "</html>" + CRLF + CRLF;

  if (!UseFrames) {
    writePageText(ReportFile, content);
    return true;
  }

  // "report.html" gives "report_main.html" and "report_nav.html", and ReportFile itself becomes
  // the frame set.
  const std::string mainPage = replaceExtension(ReportFile, "_main.html");
  const std::string navPage = replaceExtension(ReportFile, "_nav.html");
  writePageText(mainPage, content);
  // The frame set puts the index in a 20% left column and the content beside it, both referred to
  // by absolute file URLs.
  writePage(ReportFile,
            {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\">", "<html>", "<head>",
             "<title>" + title + "</title>", kContentType, "</head>", "<frameset COLS=\"20%,*\">",
             "   <FRAME NAME=\"MainIndex\" SRC=\"" + fileURL(navPage) +
                 "\" TITLE=\"Main Index\" SCROLLING=\"yes\" FRAMEBORDER=\"1\">",
             "   <FRAME NAME=\"Content\" SRC=\"" + fileURL(mainPage) + "\" TITLE=\"Content\">",
             "</frameset>", "</html>"});

  // The index page has an empty title but the same style as the content page.
  const std::string navHead = std::string(kContentType) + CRLF + "<title></title>" + CRLF;
  const std::string navHeadElement =
      std::string("<head>") + CRLF + navHead + style + CRLF + "</head>" + CRLF;
  std::string items;
  const std::string mainURL = fileURL(mainPage);
  // Only sections that were written have an anchor to link to.
  for (std::size_t i : written) {
    const TReportComponent& s = *FSectionsList[i];
    // Sections without a heading get no index entry, although they still appear on the content
    // page.
    if (s.Heading.empty()) continue;
    items += "<li><a href=\"" + mainURL + "#" + std::to_string(i) + "\" target=\"Content\">" +
             s.Heading + "</a></li>" + CRLF;
  }
  const std::string navBody = std::string("<body>") + CRLF + "<h1>Index</h1>" + CRLF + "<ul>" +
                              items + "</ul>" + CRLF + "</body>" + CRLF;
  const std::string navPageText =
      std::string("<html>") + CRLF + navHeadElement + navBody + CRLF + "</html>" + CRLF;
  // The doc type line carries its own CR LF, so an empty line follows it, as on the content page.
  writePage(navPage, {std::string(kDocType) + CRLF, navPageText});
  return true;
}

}  // namespace vdn
