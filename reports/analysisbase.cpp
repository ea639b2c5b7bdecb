/*
 * Turns a report plan and a list of simulation result sets into report sections, through a report
 * manager made by a factory, and provides the date helpers for the sections' time ranges. execute
 * sets up the report and lets the derived class register providers and result sets. It then builds
 * each top-level plan section through buildSectionFor and buildSection, and loop sections rebuild
 * their children once per result set inside a grid. For each provider, configureProvider picks the
 * transform, interval and time range, and describeRange appends that range to the section
 * description.
 */
#include "reports/analysisbase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>

#include "core/osinterface.h"
#include "reports/pagefile.h"
#include "reports/provdb.h"
#include "reports/transform.h"

namespace vdn {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 366-day numbering: every year counted as a leap year.
int dayOfYear366(int month, int day) {
  // These are the days before each month with February counted as 29, so 1 March is 61 and 31
  // December is 366 in any year. A month outside 1 to 12 gives 0.
  static const int kStart[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  return month >= 1 && month <= 12 ? kStart[month - 1] + day : 0;
}

int dayOfYear366(double t) {
  const TCivilTime c = decodeDateTime(t);
  return dayOfYear366(c.month, c.day);
}

int yearOf(double t) { return decodeDateTime(t).year; }

// d's month and day in year y (29 February becomes 28 February in other years).
double dateIn(int y, int m, int d) {
  if (m == 2 && d == 29 && !leap(y)) d = 28;
  return encodeDate(y, m, d);
}

// Callers treat a failing date as no day-month given and return their time value unchanged.
bool hasDayMonth(TPackedDate d) {
  const int m = packedMonth(d), day = packedDay(d);
  return m >= 1 && m <= 12 && day >= 1 && day <= 31;
}

// Only day, month and year are packed, so the time of day is dropped.
TPackedDate packedOf(double t) {
  const TCivilTime c = decodeDateTime(t);
  return packDate(c.day, c.month, c.year);
}

std::string underscored(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

// Splits on either separator: a/b\c.html gives c.html, and a path ending in a separator gives an
// empty string.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- dates -----------------------------------------------------------------------------------

double applyOffset(int code, double t) {
  // Taking llabs of a long long keeps the most negative int from overflowing. Code 102005 has
  // years 1, months 2 and days 5, so only t + 5 is returned. Code -3000 gives addMonths(t, -3),
  // code 200000 gives addMonths(t, 24), and code 0 gives addMonths(t, 0).
  const long long a = std::llabs(static_cast<long long>(code));
  const int sign = code < 0 ? -1 : 1;
  const int years = static_cast<int>(a / 100000);
  const int months = static_cast<int>((a / 1000) % 100);
  const int days = static_cast<int>(a % 1000);
  if (days != 0) return t + sign * days;
  if (months != 0) return addMonths(t, sign * months);
  return addMonths(t, sign * years * 12);
}

double clipStart(TPackedDate d, double x) {
  if (!hasDayMonth(d)) return x;
  // The day-month is placed in x's own year. With d on 1 July, x of 15 March 2020 gives 1 July
  // 2020, while x of 1 September 2020 gives x back.
  const double date = dateIn(yearOf(x), packedMonth(d), packedDay(d));
  return std::max(date, x);
}

double clipEnd(TPackedDate d, double x) {
  if (!hasDayMonth(d)) return x;
  const double date = dateIn(yearOf(x), packedMonth(d), packedDay(d));
  return std::min(date, x);
}

std::string formatDayMonth(double t) {
  const TCivilTime c = decodeDateTime(t);
  // There is no zero padding: 5 March gives 5 Mar.
  return std::to_string(c.day) + " " + kMonths[(c.month - 1) % 12];
}

std::string formatShortDate(double t) {
  const TCivilTime c = decodeDateTime(t);
  char buf[32];
  // 5 March 2021 gives 5/03/2021.
  std::snprintf(buf, sizeof buf, "%d/%02d/%04d", c.day, c.month, c.year);
  return buf;
}

// ---- the analysis ----------------------------------------------------------------------------

TAnalysisBase::TAnalysisBase(TReportManagerFactory factory) : FFactory(std::move(factory)) {}

TAnalysisBase::~TAnalysisBase() = default;

std::string TAnalysisBase::FactorName(int i) const {
  return i >= 1 && i <= MAX_FACTORS ? FFactorName[static_cast<std::size_t>(i - 1)] : std::string();
}

void TAnalysisBase::setFactorName(int i, const std::string& name) {
  if (i >= 1 && i <= MAX_FACTORS) FFactorName[static_cast<std::size_t>(i - 1)] = name;
}

int TAnalysisBase::NoFactorLevels(int i) const {
  return i >= 1 && static_cast<std::size_t>(i) <= FNoFactorLevels.size()
             ? FNoFactorLevels[static_cast<std::size_t>(i - 1)]
             : 0;
}

// Setting level 3 to 4 on an empty list gives {0, 0, 4}. Indices below 1 are ignored.
void TAnalysisBase::setNoFactorLevels(int i, int n) {
  if (i < 1) return;
  if (static_cast<std::size_t>(i) > FNoFactorLevels.size())
    FNoFactorLevels.resize(static_cast<std::size_t>(i), 0);
  FNoFactorLevels[static_cast<std::size_t>(i - 1)] = n;
}

TSimResults* TAnalysisBase::addResultSet(double start, double finish, const std::string& filename,
                                         const std::string& hostname, const std::string& user,
                                         const std::string& password) {
  // Fields not set here keep their defaults: historical false, runid 1 and empty factor names. The
  // list owns the record through a unique_ptr, so the returned pointer stays valid when the vector
  // grows.
  auto r = std::make_unique<TSimResults>();
  r->start = start;
  r->finish = finish;
  r->results = filename;
  r->host = hostname;
  r->user = user;
  r->password = password;
  return addResultSet(std::move(r));
}

TSimResults* TAnalysisBase::addResultSet(double start, double finish, const std::string& filename) {
  return addResultSet(start, finish, filename, "", "", "");
}

TSimResults* TAnalysisBase::addResultSet(std::unique_ptr<TSimResults> results) {
  FResultsList.push_back(std::move(results));
  return FResultsList.back().get();
}

TSimResults* TAnalysisBase::resultSet(int p) const {
  return p >= 1 && p <= resultCount() ? FResultsList[static_cast<std::size_t>(p - 1)].get()
                                      : nullptr;
}

TPackedDate TAnalysisBase::eventDate(const TSimResults& r, int event) const {
  if (event == 1) return packedOf(r.start);
  if (event == 2) return packedOf(r.finish);
  return 0;
}

// Level names of one character or less are left out: Low, empty, N, Irrigated gives Low -
// Irrigated.
std::string TAnalysisBase::treatmentLabel(int p) const {
  const TSimResults* r = resultSet(p);
  if (!r) return {};
  std::string out;
  for (const std::string& level : r->factorLevelName) {
    if (level.size() <= 1) continue;
    if (!out.empty()) out += " - ";
    out += level;
  }
  return out;
}

// Rows are numbered from 1 in result-set order, the same numbers that all-treatment charts use as
// group headings. NumFactors must stay within MAX_FACTORS, the size of each factorLevelName array.
std::string TAnalysisBase::treatmentTable() const {
  std::string t = "<table border=\"1\" cellspacing=\"0\"><tbody>";
  t += "<tr><td><b>Treatment</b></td>";
  for (int f = 1; f <= NumFactors; ++f) t += "<td><i>" + FactorName(f) + "</i></td>";
  t += "</tr>";
  for (int i = 1; i <= resultCount(); ++i) {
    t += "<tr><th><b>" + std::to_string(i) + "</b></th>";
    for (int f = 1; f <= NumFactors; ++f)
      t += "<td>" + resultSet(i)->factorLevelName[static_cast<std::size_t>(f - 1)] + "</td>";
    t += "</tr>";
  }
  return t + "</tbody></table>";
}

// Places d's day-month in a year and moves it one year on if it falls before x. The year is d's
// own when packed, otherwise that of x raised to ReportStart, except when the section starts at
// event 1. A d with no day-month gives x. With no report start, d on 1 July and x on 15 September
// 2020 gives 1 July 2021.
double TAnalysisBase::seasonStart(TPackedDate d, double x, const TReportSection& section) const {
  double xs = x;
  if (section.startEvent != 1 && ReportStart != 0) xs = std::max(x, ReportStart);
  if (!hasDayMonth(d)) return x;
  const int y = packedYear(d) != 0 ? packedYear(d) : yearOf(xs);
  double date = dateIn(y, packedMonth(d), packedDay(d));
  if (x > date) date = dateIn(y + 1, packedMonth(d), packedDay(d));
  return date;
}

// Mirrors seasonStart, but x is lowered to ReportFinish unless the section ends at event 2, and
// the date moves a year back when it falls after x. With d on 30 June, x of 15 March 2021 and no
// wrap, the result is 30 June 2020.
double TAnalysisBase::seasonEnd(TPackedDate d, double x, const TReportSection& section) const {
  double xe = x;
  if (section.finishEvent != 2 && ReportFinish != 0) xe = std::min(x, ReportFinish);
  if (!hasDayMonth(d)) return x;
  // A season whose start day is later in the year than its finish day crosses a new year, so the
  // reference year is taken one year later. For example, 1 July is day 183 and 30 June is day 182.
  if (hasDayMonth(section.start) && hasDayMonth(section.finish) &&
      dayOfYear366(packedMonth(section.start), packedDay(section.start)) >
          dayOfYear366(packedMonth(section.finish), packedDay(section.finish)))
    xe = addMonths(xe, 12);
  const int y = yearOf(xe);
  double date = dateIn(y, packedMonth(d), packedDay(d));
  if (x < date) date = dateIn(y - 1, packedMonth(d), packedDay(d));
  return date;
}

// Gives the time range of a transformed section for result set r, following the event dates when
// the section names a start event and its fixed day-months otherwise. If start lands after end,
// start falls back to the later day of the year of the reference date and r's start, placed in r's
// start year.
void TAnalysisBase::transformRange(const TSimResults& r, const TReportSection& section,
                                   double& start, double& end) const {
  auto laterDay = [&](TPackedDate q) {
    // The date in the year of r's start whose day of the year is the later of the two.
    const int dq = hasDayMonth(q) ? dayOfYear366(packedMonth(q), packedDay(q)) : 0;
    const int dr = dayOfYear366(r.start);
    const int doy = std::max(dq, dr);
    // Walks down from December to the month holding day doy. Day 61 gives 1 March. Day 60 gives 29
    // February, which dateIn turns into 28 February in a common year.
    int m = 12;
    while (m > 1 && dayOfYear366(m, 1) > doy) --m;
    const int day = doy - dayOfYear366(m, 1) + 1;
    return dateIn(yearOf(r.start), m, day);
  };
  if (section.startEvent != 0) {
    TPackedDate q = eventDate(r, section.startEvent);
    // For a run that is not historical, the finish-event date is moved into the year the run
    // starts.
    if (q != 0 && !r.historical && section.startEvent == 2)
      q = packDate(packedDay(q), packedMonth(q), yearOf(r.start));
    const TPackedDate w = eventDate(r, section.finishEvent);
    // The inner seasonStart finds the event's day-month at or after the run start, and applyOffset
    // shifts it. packedOf keeps the shifted year, so the outer seasonStart moves the date on only
    // if it still falls before the run start. An event date of 0 means no event, and the run's own
    // start is used.
    start = q == 0 ? r.start
                   : seasonStart(packedOf(applyOffset(section.startOffsetCode,
                                                      seasonStart(q, r.start, section))),
                                 r.start, section);
    // The end is found the same way with seasonEnd and the finish offset. With no finish-event
    // date, the run's finish is used.
    end = w == 0 ? r.finish
                 : seasonEnd(packedOf(applyOffset(section.finishOffsetCode,
                                                  seasonEnd(w, r.finish, section))),
                             r.finish, section);
    if (start > end) start = laterDay(q);
  } else {
    // If the section has no day-months, these return the run's start and finish unchanged.
    start = seasonStart(section.start, r.start, section);
    end = seasonEnd(section.finish, r.finish, section);
    if (start > end) start = laterDay(section.start);
  }
}

void TAnalysisBase::configureProvider(int p, const TReportSection& section,
                                      TProviderSettings& setting) const {
  setting.transform = section.transform;
  setting.interval = section.interval;
  setting.intervalCount = section.intervalCount;
  // These four transforms always use yearly intervals of one, whatever the section sets.
  // Percentiles take the section's list.
  switch (section.transform) {
    case TTransform::datafor:
    case TTransform::dataover:
    case TTransform::pdf:
    case TTransform::cdf:
      setting.interval = TInterval::years;
      setting.intervalCount = 1;
      break;
    case TTransform::pctile:
      setting.setPercentiles(section.pctileArray);
      break;
    default:
      break;
  }
  setting.dateTimeSequence = section.dateTimeSequence;
  const TSimResults* r = resultSet(p);
  // Without result set p, the times are left as they were.
  if (!r) return;
  if (section.transform != TTransform::simple) {
    transformRange(*r, section, setting.startTime, setting.endTime);
  } else {
    // A ReportStart or ReportFinish of 0 means no limit. The run is cut to the report's range,
    // then to the section's day-months in that year.
    const double finish = ReportFinish != 0 ? std::min(r->finish, ReportFinish) : r->finish;
    const double start = ReportStart != 0 ? std::max(r->start, ReportStart) : r->start;
    setting.endTime = clipEnd(section.finish, finish);
    setting.startTime = clipStart(section.start, start);
  }
}

void TAnalysisBase::describeRange(const TReportSection& section, TAnalysisSection& target,
                                  const TProviderSettings& setting) const {
  const double s = setting.startTime, e = setting.endTime;
  std::string text;
  if (section.transform != TTransform::simple) {
    const int sy = yearOf(s), ey = yearOf(e);
    std::string years;
    // An end day earlier in the year than the start day marks seasons that cross a new year. 1
    // July 2018 to 30 June 2021 gives [1 Jul - 30 Jun,  2018/2019 - 2020/2021], where a
    // non-crossing range would give 2018-2021.
    if (dayOfYear366(e) < dayOfYear366(s))
      years = std::to_string(sy) + "/" + std::to_string(sy + 1) + " - " + std::to_string(ey - 1) +
              "/" + std::to_string(ey);
    else
      years = std::to_string(sy) + "-" + std::to_string(ey);
    text = "  <i>[" + formatDayMonth(s) + " - " + formatDayMonth(e) + ",  " + years + "]</i>";
  } else {
    text = "  <i>[" + formatShortDate(s) + " - " + formatShortDate(e) + "]</i>";
  }
  // Each call appends another range to the existing description.
  target.setDescr(target.Descr() + text);
}

std::string TAnalysisBase::formattedTitle() const {
  // The dates come from the first result set only, and with none the title is empty. Historical
  // runs show full dates, and other runs show day-months with years as describeRange does.
  const TSimResults* r = resultSet(1);
  if (!r) return {};
  std::string t = "<h1>" + Heading + "</h1><br><h5>";
  if (r->historical)
    return t + formatShortDate(r->start) + " - " + formatShortDate(r->finish) + "</h5>";
  t += formatDayMonth(r->start) + " - " + formatDayMonth(r->finish);
  const int sy = yearOf(r->start), fy = yearOf(r->finish);
  if (dayOfYear366(r->finish) < dayOfYear366(r->start))
    t += ",  " + std::to_string(sy) + "/" + std::to_string(sy + 1) + " - " +
         std::to_string(fy - 1) + "/" + std::to_string(fy) + "</h5>";
  else
    t += ",  " + std::to_string(sy) + " - " + std::to_string(fy) + "</h5>";
  return t;
}

bool TAnalysisBase::execute(int reportType) {
  // This return comes before the guard exists, so finishReport does not run here.
  if (!ReportPlan || !FFactory) return false;
  // Its destructor calls finishReport on every later return and on exceptions. It is declared
  // after manager and so destroyed first, which means finishReport runs while the manager still
  // exists.
  struct Finish {
    TAnalysisBase* self;
    ~Finish() { self->finishReport(); }
  };
  std::unique_ptr<TAnalysisReportManager> manager;
  Finish finish{this};
  manager = FFactory();
  if (!manager) return false;
  manager->createNewReport(ReportPlan->Name());
  // The plan names only the file: it is written in a folder of its own.
  FReportFolder = makePrivateTempSubfolder("report-");
  std::string file = baseName(ReportPlan->Filename());
  if (file.empty() || file == "." || file == "..") file = "output.html";
  manager->setReportFile(FReportFolder + file);
  manager->setTitle(Heading);
  manager->setStyleSheet(TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) +
                         "voVO.css");
  manager->setInlineStyleSheet(true);
  manager->setUseHeaderRows(true);
  manager->setReportFooter("<i>" + Footer + "</i>");
  // A database locked by a running simulation gives no report: every section would be empty.
  TDatabaseNotices notices(true);
  // The derived class registers providers and adds result sets here, so the empty check below
  // counts them.
  addProviders(*manager);
  if (!notices.inUseMessage().empty()) throw EReportError(notices.inUseMessage());
  if (FResultsList.empty()) return false;
  manager->setFormattedTitle(formattedTitle());
  // Top-level sections are the children of ID 0, requested by position from 1 until 0 comes back.
  // Each is built for result set 1, with charts kept in the report folder.
  for (int n = 1;; ++n) {
    const int id = ReportPlan->getChildSectionID(0, n);
    if (id == 0) break;
    buildSectionFor(*manager, id, 1, FReportFolder);
  }
  manager->setUseFrames(ReportPlan->UseFrames());
  manager->setProgressCallback(ProgressCallback);
  manager->executeReport();
  showReport(*manager, reportType, Heading);
  return true;
}

TAnalysisSection* TAnalysisBase::buildSectionFor(TAnalysisReportManager& manager, int sectionID,
                                                 int p, const std::string& chartPath) {
  TReportSection section;
  // A section the plan cannot supply, or that validSection rejects, gives nullptr, and callers
  // skip it.
  if (!ReportPlan->getReportSection(sectionID, section)) return nullptr;
  if (!validSection(section)) return nullptr;
  return buildSection(manager, sectionID, section, p, chartPath);
}

std::string TAnalysisBase::singleProviderHeading(const TReportSection& section, int p) const {
  const std::string f1 = FactorName(1);
  // The treatment label is added unless there is one result set and factor 1 is either unnamed or
  // named Farm System.
  if ((!f1.empty() && f1 != "Farm System") || resultCount() > 1)
    return section.title + "<br>[" + treatmentLabel(p) + "]";
  return section.title;
}

void TAnalysisBase::addDateColumn(TAnalysisDataSection& section, TAnalysisChartSection* chart,
                                  int p) {
  // The date column is selected, in group 0 and without aggregation. On a chart it is drawn as a
  // line series.
  if (chart)
    chart->addChartColumn(p, DATE_FIELD_INDEX, DATE_COLUMN_NAME, "", "", true, 0,
                          TSeriesStyle::line, TAggreg::none, 0);
  else
    section.addColumn(p, DATE_FIELD_INDEX, DATE_COLUMN_NAME, "", "", true, 0, TAggreg::none, 0);
}

void TAnalysisBase::addVariableColumns(TAnalysisDataSection& section, TAnalysisChartSection* chart,
                                       int p, const std::vector<TFieldCol>& vars, int group,
                                       bool perVarGroups, bool allProviders, bool firstProvider) {
  // These plain variable names are given to every expression column as the variables it may use.
  std::vector<std::string> plainNames;
  for (const TFieldCol& v : vars)
    if (v.fieldIndex != EXPRESSION_FIELD_INDEX) plainNames.push_back(v.fieldName);
  int k = 0;
  for (const TFieldCol& v : vars) {
    ++k;
    // With perVarGroups set, the group is the variable's 1-based position, matching a table's
    // headings. Otherwise it is the given group, such as the treatment number on all-treatment
    // charts or 0 on summaries. When group is negative, the variable's own groupID is used.
    const int g = perVarGroups ? k : group >= 0 ? group : v.groupID;
    TFieldDescr* f = nullptr;
    if (v.fieldIndex == EXPRESSION_FIELD_INDEX) {
      f = chart ? chart->addChartExpressionColumn(p, v.fieldName, plainNames, v.fieldName,
                                                  v.fieldTitle, v.fieldDescr, v.fieldSelect, g,
                                                  v.seriesStyle, v.aggreg)
                : section.addExpressionColumn(p, v.fieldName, plainNames, v.fieldName, v.fieldTitle,
                                              v.fieldDescr, v.fieldSelect, g, v.aggreg);
    } else {
      f = chart ? chart->addChartColumn(p, v.fieldIndex, v.fieldName, v.fieldTitle, v.fieldDescr,
                                        v.fieldSelect, g, v.seriesStyle, v.aggreg, v.subfieldIndex)
                : section.addColumn(p, v.fieldIndex, v.fieldName, v.fieldTitle, v.fieldDescr,
                                    v.fieldSelect, g, v.aggreg, v.subfieldIndex);
    }
    if (!f) continue;
    f->decplaces = v.decplaces;
    if (!chart) {
      f->units = v.units;
      continue;
    }
    f->rightAxis = v.rightAxis;
    // With all treatments on one chart, only the first keeps the plan's colours and units; later
    // treatments get kAutoColour and no units here.
    if (!allProviders || firstProvider) {
      f->seriesColour = v.seriesColour;
      f->units = v.units;
    } else {
      f->seriesColour = kAutoColour;
    }
  }
}

TAnalysisSection* TAnalysisBase::buildSection(TAnalysisReportManager& manager, int sectionID,
                                              const TReportSection& section, int p,
                                              const std::string& chartPath) {
  // The underscored name serves summaries, text and grid sections, while charts and tables take
  // the name as given.
  const std::string name_ = underscored(section.name);
  const std::vector<TFieldCol> vars = ReportPlan->getReportSectionVars(sectionID);
  switch (section.section_kind) {
    case TSectionType::secChart: {
      const bool many = resultCount() > 1;
      std::string heading = section.provAll
                                ? (many ? section.title + " for all treatments." : section.title)
                                : singleProviderHeading(section, p);
      TAnalysisChartSection* chart =
          manager.addChartSection(section.name, heading, section.descr, true);
      chart->setShowAggregForColumn(section.aggCaption);
      chart->setGridLines(section.gridLines);
      chart->setGridVertLines(section.gridVertLines);
      chart->setZeroYOrigin(section.zeroYOrigin);
      if (section.provAll) {
        if (many) chart->setComment(treatmentTable());
        TProviderSettings* last = nullptr;
        // Each result set becomes its own provider, headed by its number to match the rows of the
        // treatment table set as the comment.
        for (int i = 1; i <= resultCount(); ++i) {
          TProviderSettings* s = chart->addProvider(i);
          if (!s) continue;
          if (many) s->addGroupHeading(i, std::to_string(i), 0);
          configureProvider(i, section, *s);
          if (section.dateTimeSequence) addDateColumn(*chart, chart, i);
          addVariableColumns(*chart, chart, i, vars, i, false, true, i == 1);
          last = s;
        }
        // The range shown is that of the last provider added.
        if (last) describeRange(section, *chart, *last);
      } else {
        TProviderSettings* s = chart->addProvider(p);
        if (s) {
          configureProvider(p, section, *s);
          describeRange(section, *chart, *s);
        }
        if (section.dateTimeSequence) addDateColumn(*chart, chart, p);
        addVariableColumns(*chart, chart, p, vars, -1, false, false, true);
      }
      chart->setDateFormat(section.dateFormat);
      chart->setChartPath(chartPath);
      // The generator is seeded once per process. The chart name joins the section name, section
      // ID, result set, minute and second, and a number from 0 to 9999998. For example, Soil water
      // with ID 7 for result set 2 at 12:05 gives Soil_water7_2_1205 followed by that number.
      static std::mt19937 random(std::random_device{}());
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      char mmss[8];
      std::snprintf(mmss, sizeof mmss, "%02d%02d", tm.tm_min, tm.tm_sec);
      const int rnd = std::uniform_int_distribution<int>(0, 9999998)(random);
      chart->setChartName(underscored(section.name + std::to_string(sectionID) + "_" +
                                      std::to_string(p) + "_" + mmss + std::to_string(rnd)));
      chart->setChartTitleVisible(false);
      chart->setTitle(section.title);
      chart->setHeight(section.height);
      chart->setWidth(section.width);
      return chart;
    }
    case TSectionType::secTable: {
      TAnalysisDataSection* table = manager.addDataSection(
          section.name, singleProviderHeading(section, p), section.descr, true);
      table->setShowAggregForColumn(section.aggCaption);
      TProviderSettings* s = table->addProvider(p);
      if (s) {
        configureProvider(p, section, *s);
        describeRange(section, *table, *s);
      }
      if (section.dateTimeSequence) {
        addDateColumn(*table, nullptr, p);
        table->setDateFormat(section.dateFormat);
      }
      // Adds one heading per variable, numbered from 1. With perVarGroups set, addVariableColumns
      // puts variable k under heading k.
      if (s)
        for (std::size_t k = 0; k < vars.size(); ++k)
          s->addGroupHeading(static_cast<int>(k + 1), vars[k].fieldTitle, 0);
      addVariableColumns(*table, nullptr, p, vars, 0, true, false, true);
      return table;
    }
    case TSectionType::secSummary: {
      TAnalysisSummarySection* sum =
          manager.addSummarySection(name_, section.title, section.descr, true);
      sum->setShowAggregForColumn(section.aggCaption);
      sum->setDataByColumn(section.tableDataByColumn);
      sum->setShowUnits(true);
      sum->setUseRowKey(section.summaryRowUseKey);
      for (int f = 1; f <= std::min(NumFactors, MAX_FACTORS); ++f)
        sum->setRowIndexHeaderName(f, FactorName(f));
      TProviderSettings* first = nullptr;
      // Each result set k adds a row keyed by k (counted from 0), with the level index and name of
      // every one of the MAX_FACTORS slots. It also adds a provider numbered k + 1 whose date
      // column is unselected.
      for (int k = 0; k < resultCount(); ++k) {
        const TSimResults& r = *FResultsList[static_cast<std::size_t>(k)];
        for (int c = 1; c <= MAX_FACTORS; ++c)
          sum->addRowIndex(k, c, r.factorLevelIndex[static_cast<std::size_t>(c - 1)],
                           r.factorLevelName[static_cast<std::size_t>(c - 1)]);
        TProviderSettings* s = sum->addProvider(k + 1);
        if (!s) continue;
        if (!first) first = s;
        configureProvider(k + 1, section, *s);
        sum->addColumn(k + 1, DATE_FIELD_INDEX, DATE_COLUMN_NAME, "Date", "Date column", false, 0,
                       TAggreg::none, 0);
        addVariableColumns(*sum, nullptr, k + 1, vars, 0, false, false, true);
      }
      // The range shown is that of the first provider added.
      if (first) describeRange(section, *sum, *first);
      sum->setDateFormat(section.dateFormat);
      return sum;
    }
    // Data text, text and farm system sections get no providers or columns here.
    case TSectionType::secDataText:
      return manager.addDataTextSection(name_, section.title, section.descr, true);
    case TSectionType::secText: {
      TAnalysisTextSection* t = manager.addTextSection(name_, section.title, section.descr, true);
      t->setHTMLPrefix(section.text);
      return t;
    }
    case TSectionType::secFarmSys:
      return manager.addTextSection(name_, section.title, section.descr, true);
    case TSectionType::secLoop: {
      TAnalysisGridSection* grid =
          manager.addGridSection(name_, section.title, section.descr, true);
      int columns = 0;
      // With no column count set, the grid width is the level count of the last factor. Otherwise
      // it is the set count, capped by the product of all level counts, with negative counts taken
      // as 0. With levels 3 and 4 and a count of 5, this gives 5 columns, and 14 result sets need
      // (14 + 4) / 5 = 3 rows.
      if (section.columns < 1) {
        columns = NoFactorLevels(NumFactors);
      } else {
        long long product = 1;
        for (int f = 1; f <= NumFactors; ++f) product *= std::max(NoFactorLevels(f), 0);
        columns = static_cast<int>(std::min<long long>(section.columns, product));
      }
      // Keeping at least one column keeps the row division from dividing by zero.
      columns = std::max(columns, 1);
      const int rows = (resultCount() + columns - 1) / columns;
      grid->setColumns(columns);
      grid->setRows(rows);
      for (int v = 1; v <= resultCount(); ++v) {
        // Result sets fill the rows left to right: v = 7 with 5 columns is row 2, column 2.
        const int row = (v - 1) / columns + 1, col = (v - 1) % columns + 1;
        // Every child section is built again for result set v. Because buildSectionFor reaches
        // buildSection, nested loops produce nested grids.
        for (int n = 1;; ++n) {
          const int child = ReportPlan->getChildSectionID(sectionID, n);
          if (child == 0) break;
          TAnalysisSection* s = buildSectionFor(manager, child, v, chartPath);
          if (!s) continue;
          grid->addChild(s, row, col);
          // When the plan asks for matched scales, a child takes its plan section ID, so all the
          // charts built from that child share it.
          if (ReportPlan->getSectionMatchScale(child)) s->setID(child);
        }
      }
      return grid;
    }
  }
  // Section kinds not listed produce no section.
  return nullptr;
}

}  // namespace vdn
