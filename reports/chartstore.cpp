/*
 * Turns a chart model into XML text and back, and loads and saves it as a file. The root element
 * carries the chart's attributes, with title and legend elements, three axis elements, then one
 * series element per series with a "p" child per point. Reader fills a default model one attribute
 * at a time: missing attributes keep their defaults, and malformed ones throw EChartFileError
 * naming the file, element, attribute and value. reserveChartFiles claims a free base name by
 * creating empty files exclusively.
 */
#include "reports/chartstore.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/osinterface.h"
#include "core/xmlparser.h"

namespace vdn {

namespace {

constexpr const char* kRoot = "chart";
// Sizes beyond this are no chart a report would hold, and would make the renderer allocate
// pictures of gigabytes.
constexpr int kMaxPixels = 20000;

std::string createError(const std::string& path) { return "Cannot create file \"" + path + "\""; }

// ---- writing ----------------------------------------------------------------------------------

std::string num(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
std::string num(int v) { return std::to_string(v); }
// Reader::flag takes any value starting with 't' or 'T' as true, so these letters read back
// correctly.
const char* boolText(bool v) { return v ? "T" : "F"; }

// Values outside the enum are written as "line".
const char* kindName(TChartSeriesKind k) {
  switch (k) {
    case TChartSeriesKind::line:
      return "line";
    case TChartSeriesKind::bar:
      return "bar";
    case TChartSeriesKind::area:
      return "area";
    case TChartSeriesKind::point:
      return "point";
    case TChartSeriesKind::box:
      return "box";
  }
  return "line";
}

const char* alignmentName(TLegendAlignment a) {
  switch (a) {
    case TLegendAlignment::left:
      return "left";
    case TLegendAlignment::right:
      return "right";
    case TLegendAlignment::top:
      return "top";
    case TLegendAlignment::bottom:
      return "bottom";
  }
  return "bottom";
}

void set(XMLNode n, const char* attr, const std::string& v) {
  TXMLParser::setAttrValue(n, attr, v);
}

// Attribute names here must match those Reader::axis reads; custom labels become "label" children
// in stored order.
void writeAxis(TXMLParser& doc, XMLNode root, const char* side, const TChartAxis& a) {
  XMLNode n = doc.createElement(root, "axis");
  set(n, "side", side);
  set(n, "title", a.title);
  set(n, "titleangle", num(a.titleAngle));
  set(n, "visible", boolText(a.visible));
  set(n, "automatic", boolText(a.automatic));
  set(n, "min", num(a.minimum));
  set(n, "max", num(a.maximum));
  set(n, "grid", boolText(a.grid));
  set(n, "format", a.valueFormat);
  set(n, "datetime", boolText(a.dateTime));
  set(n, "dateformat", a.dateTimeFormat);
  set(n, "increment", num(a.increment));
  set(n, "minorticks", boolText(a.minorTicks));
  set(n, "betweenticks", boolText(a.labelsBetweenTicks));
  set(n, "textlabels", boolText(a.textLabels));
  for (const auto& [pos, text] : a.customLabels) {
    XMLNode l = doc.createElement(n, "label");
    set(l, "pos", num(pos));
    set(l, "text", text);
  }
}

// Points become "p" children; null and label are written only when set, and the reader's defaults
// (false, empty) fill them in otherwise.
void writeSeries(TXMLParser& doc, XMLNode root, const TChartSeries& s) {
  XMLNode n = doc.createElement(root, "series");
  set(n, "kind", kindName(s.kind));
  set(n, "title", s.title);
  set(n, "colour", colourToString(s.colour));
  set(n, "active", boolText(s.active));
  set(n, "axis", s.rightAxis ? "right" : "left");
  set(n, "linewidth", num(s.lineWidth));
  set(n, "pointer", boolText(s.pointerVisible));
  set(n, "pointersize", num(s.pointerSize));
  set(n, "marks", boolText(s.marksVisible));
  set(n, "transparency", num(s.marksTransparency));
  set(n, "barwidth", num(s.barWidthPercent));
  set(n, "stacked", boolText(s.stacked));
  set(n, "xdatetime", boolText(s.xDateTime));
  set(n, "xname", s.xName);
  set(n, "yname", s.yName);
  set(n, "position", num(s.position));
  set(n, "mediancolour", colourToString(s.medianColour));
  for (const TChartPoint& p : s.points) {
    XMLNode e = doc.createElement(n, "p");
    set(e, "x", num(p.x));
    set(e, "y", num(p.y));
    if (p.isNull) set(e, "null", "T");
    if (!p.label.empty()) set(e, "label", p.label);
  }
}

// ---- reading ----------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(const std::string& where) : where_(where) {}

  // Example message: "a.xml: series kind \"pie\" is not a series kind".
  [[noreturn]] void bad(XMLNode n, const char* attr, const std::string& value,
                        const std::string& why) const {
    throw EChartFileError(where_ + ": " + n.name() + " " + attr + " \"" + value + "\" " + why);
  }

  // nullopt only when the attribute is absent, so an empty attribute still counts as given.
  std::optional<std::string> text(XMLNode n, const char* attr) const {
    XMLAttribute a = n.attribute(attr);
    if (!a) return std::nullopt;
    return std::string(a.value());
  }
  void str(XMLNode n, const char* attr, std::string& out) const {
    if (auto v = text(n, attr)) out = *v;
  }
  // An empty value reads as false, as does any value not starting with 't' or 'T'.
  void flag(XMLNode n, const char* attr, bool& out) const {
    if (auto v = text(n, attr)) out = !v->empty() && ((*v)[0] == 't' || (*v)[0] == 'T');
  }
  // The whole text must parse, so spaces or trailing characters are rejected; infinities and NaN
  // are refused as well.
  void number(XMLNode n, const char* attr, double& out) const {
    auto v = text(n, attr);
    if (!v) return;
    double d = 0;
    const char* b = v->data();
    const char* e = b + v->size();
    auto [end, ec] = std::from_chars(b, e, d);
    if (ec != std::errc() || end != e || !std::isfinite(d)) bad(n, attr, *v, "is not a number");
    out = d;
  }
  // Parsed as long long first so the range check sees values beyond int. Example: linewidth "200"
  // fails "out of range (0 to 100)", while a value too long even for long long fails as "not a
  // whole number".
  void integer(XMLNode n, const char* attr, int& out, int lo, int hi) const {
    auto v = text(n, attr);
    if (!v) return;
    long long i = 0;
    const char* b = v->data();
    const char* e = b + v->size();
    auto [end, ec] = std::from_chars(b, e, i);
    if (ec != std::errc() || end != e) bad(n, attr, *v, "is not a whole number");
    if (i < lo || i > hi)
      bad(n, attr, *v,
          "is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    out = static_cast<int>(i);
  }
  void colour(XMLNode n, const char* attr, TColour& out) const {
    auto v = text(n, attr);
    if (!v) return;
    std::optional<TColour> c = tryStringToColour(*v);
    if (!c) bad(n, attr, *v, "is not a colour");
    out = *c;
  }

  void axis(XMLNode n, TChartAxis& a) const {
    str(n, "title", a.title);
    integer(n, "titleangle", a.titleAngle, -360, 360);
    flag(n, "visible", a.visible);
    flag(n, "automatic", a.automatic);
    number(n, "min", a.minimum);
    number(n, "max", a.maximum);
    flag(n, "grid", a.grid);
    str(n, "format", a.valueFormat);
    flag(n, "datetime", a.dateTime);
    str(n, "dateformat", a.dateTimeFormat);
    number(n, "increment", a.increment);
    flag(n, "minorticks", a.minorTicks);
    flag(n, "betweenticks", a.labelsBetweenTicks);
    flag(n, "textlabels", a.textLabels);
    // Labels are appended to what the axis already holds; a label with no pos stands at 0.
    for (XMLNode l = n.child("label"); l; l = l.next_sibling("label")) {
      double pos = 0;
      std::string t;
      number(l, "pos", pos);
      str(l, "text", t);
      a.customLabels.emplace_back(pos, t);
    }
  }

  void series(XMLNode n, TChartSeries& s) const {
    // A missing kind keeps the default, line.
    if (auto k = text(n, "kind")) {
      if (*k == "line")
        s.kind = TChartSeriesKind::line;
      else if (*k == "bar")
        s.kind = TChartSeriesKind::bar;
      else if (*k == "area")
        s.kind = TChartSeriesKind::area;
      else if (*k == "point")
        s.kind = TChartSeriesKind::point;
      else if (*k == "box")
        s.kind = TChartSeriesKind::box;
      else
        bad(n, "kind", *k, "is not a series kind");
    }
    str(n, "title", s.title);
    colour(n, "colour", s.colour);
    flag(n, "active", s.active);
    if (auto a = text(n, "axis")) {
      if (*a != "left" && *a != "right") bad(n, "axis", *a, "is not left or right");
      s.rightAxis = *a == "right";
    }
    integer(n, "linewidth", s.lineWidth, 0, 100);
    flag(n, "pointer", s.pointerVisible);
    integer(n, "pointersize", s.pointerSize, 0, 100);
    flag(n, "marks", s.marksVisible);
    integer(n, "transparency", s.marksTransparency, 0, 100);
    integer(n, "barwidth", s.barWidthPercent, 0, 100);
    flag(n, "stacked", s.stacked);
    flag(n, "xdatetime", s.xDateTime);
    str(n, "xname", s.xName);
    str(n, "yname", s.yName);
    number(n, "position", s.position);
    colour(n, "mediancolour", s.medianColour);
    for (XMLNode e = n.child("p"); e; e = e.next_sibling("p")) {
      TChartPoint p;
      number(e, "x", p.x);
      number(e, "y", p.y);
      flag(e, "null", p.isNull);
      str(e, "label", p.label);
      s.points.push_back(std::move(p));
    }
  }

 private:
  std::string where_;
};

}  // namespace

// The version attribute lets chartFromXML refuse files from newer programs.
std::string chartToXML(const TChartModel& c) {
  TXMLParser doc("<chart/>");
  XMLNode root = doc.rootNode();
  set(root, "version", num(CHART_FILE_VERSION));
  set(root, "name", c.name);
  set(root, "width", num(c.width));
  set(root, "height", num(c.height));
  set(root, "colour", colourToString(c.colour));
  set(root, "border", boolText(c.border));
  set(root, "view3d", boolText(c.view3D));
  XMLNode t = doc.createElement(root, "title");
  set(t, "visible", boolText(c.titleVisible));
  set(t, "text", c.title);
  XMLNode l = doc.createElement(root, "legend");
  set(l, "visible", boolText(c.legend.visible));
  set(l, "alignment", alignmentName(c.legend.alignment));
  set(l, "colourtext", boolText(c.legend.colourText));
  set(l, "bold", boolText(c.legend.bold));
  set(l, "maxrows", num(c.legend.maxRows));
  set(l, "shadow", num(c.legend.shadow));
  writeAxis(doc, root, "left", c.leftAxis);
  writeAxis(doc, root, "right", c.rightAxis);
  writeAxis(doc, root, "bottom", c.bottomAxis);
  for (const TChartSeries& s : c.series) writeSeries(doc, root, s);
  return TXMLParser::getNodeCode(root) + "\n";
}

// The version is read before any other attribute, so a newer file fails with the version message.
// A missing version counts as the current one, and older versions are accepted.
TChartModel chartFromXML(std::string_view text, const std::string& where) {
  TXMLParser doc(text);
  if (!doc.parseOK()) throw EChartFileError("Not a chart file: " + where + ": " + doc.parseError());
  XMLNode root = doc.rootNode();
  if (std::string(root.name()) != kRoot)
    throw EChartFileError("Not a chart file: " + where + ": the top element is \"" + root.name() +
                          "\", not \"" + kRoot + "\"");
  Reader r(where);
  int version = CHART_FILE_VERSION;
  r.integer(root, "version", version, 1, 1000000);
  if (version > CHART_FILE_VERSION)
    throw EChartFileError(where + ": chart file version " + std::to_string(version) +
                          " is newer than this program reads (" +
                          std::to_string(CHART_FILE_VERSION) + ")");
  TChartModel c;
  r.str(root, "name", c.name);
  r.integer(root, "width", c.width, 0, kMaxPixels);
  r.integer(root, "height", c.height, 0, kMaxPixels);
  r.colour(root, "colour", c.colour);
  r.flag(root, "border", c.border);
  r.flag(root, "view3d", c.view3D);
  // A missing title or legend element leaves those defaults untouched.
  if (XMLNode t = root.child("title")) {
    r.flag(t, "visible", c.titleVisible);
    r.str(t, "text", c.title);
  }
  if (XMLNode l = root.child("legend")) {
    r.flag(l, "visible", c.legend.visible);
    if (auto a = r.text(l, "alignment")) {
      if (*a == "left")
        c.legend.alignment = TLegendAlignment::left;
      else if (*a == "right")
        c.legend.alignment = TLegendAlignment::right;
      else if (*a == "top")
        c.legend.alignment = TLegendAlignment::top;
      else if (*a == "bottom")
        c.legend.alignment = TLegendAlignment::bottom;
      else
        r.bad(l, "alignment", *a, "is not left, right, top or bottom");
    }
    r.flag(l, "colourtext", c.legend.colourText);
    r.flag(l, "bold", c.legend.bold);
    r.integer(l, "maxrows", c.legend.maxRows, 0, 1000000);
    r.integer(l, "shadow", c.legend.shadow, 0, 100);
  }
  // An axis element with a missing side is reported with the value "". A second element for the
  // same side overrides its attributes and appends more custom labels.
  for (XMLNode a = root.child("axis"); a; a = a.next_sibling("axis")) {
    const std::string side = r.text(a, "side").value_or("");
    if (side == "left")
      r.axis(a, c.leftAxis);
    else if (side == "right")
      r.axis(a, c.rightAxis);
    else if (side == "bottom")
      r.axis(a, c.bottomAxis);
    else
      r.bad(a, "side", side, "is not left, right or bottom");
  }
  // Series are appended in file order, each starting from default values.
  for (XMLNode s = root.child("series"); s; s = s.next_sibling("series")) {
    c.series.emplace_back();
    r.series(s, c.series.back());
  }
  return c;
}

void saveChartFile(const TChartModel& chart, const std::string& path) {
  writeFileThroughTemp(path, chartToXML(chart));
}

// The whole file is read in binary; both an open failure and a read error give the same message,
// and the path becomes the "where" of parse errors.
TChartModel loadChartFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EChartFileError("Cannot open file \"" + path + "\"");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EChartFileError("Cannot open file \"" + path + "\"");
  return chartFromXML(text, path);
}

// Tries base, then base_2, base_3 and so on. For each name it creates every extension with O_EXCL;
// an existing file removes the ones just made and moves to the next name. The empty files stay
// behind to hold the name, and the name is returned without folder or extension. folder is joined
// as it stands, so it must end with a separator. With no extensions, base is returned at once.
std::string reserveChartFiles(const std::string& folder, const std::string& base,
                              const std::vector<std::string>& extensions) {
  // A bound so that a folder full of names (or one that refuses every file) ends the search.
  constexpr int kMaxTries = 10000;
  // The path named if every try fails: the last one that could not be created.
  std::string lastPath = folder + base + (extensions.empty() ? "" : extensions.front());
  for (int n = 1; n <= kMaxTries; ++n) {
    const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
    std::vector<std::string> made;
    bool taken = false;
    for (const std::string& ext : extensions) {
      const std::string path = folder + name + ext;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        lastPath = path;
        // Any error but an existing file means the folder takes no new file at all.
        if (errno != EEXIST) {
          for (const std::string& m : made) ::unlink(m.c_str());
          throw EReportError(createError(path));
        }
        taken = true;
        break;
      }
      ::close(fd);
      made.push_back(path);
    }
    if (!taken) return name;
    // Only files made for this name are removed; the existing one that blocked it is left alone.
    for (const std::string& m : made) ::unlink(m.c_str());
  }
  throw EReportError(createError(lastPath));
}

}  // namespace vdn
