/*
 * Reads daily weather from SILO-style text files in five line layouts, first unzipping a zipped
 * file to a copy in the archive's folder. openSource reads every line into memory and picks the
 * layout from the first line that is neither blank nor a "!" comment. It then maps each weather
 * value to its field number and takes the first and last day from the data lines, one line a day.
 * readLocation then finds latitude and longitude in the lines above the data. getData serves
 * values from a buffer of up to 100 parsed days, which loadBuffer refills whenever a date falls
 * outside it; closeSource drops all of this and deletes any extracted file.
 */
#include "silo.h"
#include "core/stdstrng.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>

#include "weatherzip.h"

namespace vdn {

namespace fs = std::filesystem;

namespace {

// One row per TSILOFormat, in the enum's order, since kFormats is indexed by the format. fieldOf
// gives 1-based field numbers of the values, 0 where the layout has none. firstLine is the prefix
// that identifies the layout, dataHeader is text on the line just before the data, and the markers
// start the location lines.
struct FormatRow {
  int lineLength;
  char separator;
  int fields;
  std::array<int, 7> fieldOf;  // maxT, minT, rain, radn, vp, evap, rhmaxt
  int dateField;
  const char* firstLine;
  const char* dataHeader;  // nullptr: none
  const char* marker1;
  const char* marker2;
};

const FormatRow kFormats[] = {
    {110,
     ' ',
     18,
     {4, 6, 8, 12, 14, 10, 0},
     1,
     "\"17701231\" 365 31/12/1770",
     "(yyyymmdd)",
     "\" * Data Drill for Lat, Long:",
     "\" * Patched Point data for station:"},
    {103,
     ' ',
     16,
     {3, 5, 7, 11, 13, 9, 15},
     1,
     "\"17701231\" 365 -99.9 999",
     "(yyyymmdd)",
     "\" * Data Drill for Lat, Long:",
     "\" * Patched Point data for station:"},
    {150,
     ' ',
     8,
     {4, 5, 6, 3, 8, 7, 0},
     1,
     "[weather.met.weather]",
     "()",
     "latitude =",
     "longitude ="},
    {53,
     ' ',
     8,
     {3, 4, 5, 7, 0, 6, 0},
     1,
     "    -##.## ###.## evap shifted",
     "date    jday  tmax",
     nullptr,
     nullptr},
    {92, '|', 18, {7, 9, 11, 15, 0, 13, 0}, 3, "-##.##|###.##|", nullptr, nullptr, nullptr},
};

// Stored for every element a line does not carry, so getData can tell a gap from a real value.
const float kNoValue = std::numeric_limits<float>::quiet_NaN();

// Fields of a line: blank-separated words, or the parts between separators.
int fieldsIn(const std::string& line, char separator) {
  int n = 0;
  if (separator != ' ') {
    for (char c : line) n += c == separator;
    return n + 1;
  }
  bool inWord = false;
  for (char c : line) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++n;
    inWord = !blank;
  }
  return n;
}

// Length up to the last character that is not a blank or tab: "12.5  " gives 4, and an all-blank
// line gives 0.
size_t lengthWithoutTrailingBlanks(const std::string& line) {
  const size_t e = line.find_last_not_of(" \t");
  return e == std::string::npos ? 0 : e + 1;
}

// Numbers in these files always use ".".
bool parseNumber(std::string_view text, double& v) {
  // The whole trimmed text must be one finite number: "+3.5" gives 3.5, while "3.5x", an empty
  // field, "inf" and "nan" fail.
  const std::string_view t = blanksTrimmedView(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// The first run of "-", "." and digits at or after pos.
std::string numberFrom(const std::string& s, size_t pos) {
  // Signs and points count as number characters, so "Lat: -27.50 Long" from 0 gives "-27.50"; if
  // nothing qualifies the result is empty.
  auto isNum = [](char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); };
  while (pos < s.size() && !isNum(s[pos])) ++pos;
  size_t end = pos;
  while (end < s.size() && isNum(s[end])) ++end;
  return pos < s.size() ? s.substr(pos, end - pos) : std::string();
}

// Line ends are CR, LF, CR LF or LF CR, mixed as they come; the last line needs none.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // A following line-end character of the other kind belongs to the same end, so "a\r\nb" gives
    // two lines; one of the same kind starts a new line, so "a\n\nb" gives "a", "", "b".
    if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != text[end])
      ++pos;
  }
  return lines;
}

std::string withExtension(const std::string& name, const std::string& ext) {
  fs::path p(name);
  p.replace_extension(ext);
  return p.string();
}

// A zero day or month, a year not above zero, or an invalid date counts as no date at all.
bool completeDate(TPackedDate d) {
  return packedDay(d) != 0 && packedMonth(d) != 0 && packedYear(d) > 0 && isValidDate(d);
}

}  // namespace

TSILOReader::TSILOReader(const std::string& sDataFile) : TWeatherReader(sDataFile) {
  openAndLocate();
}

// Through closeSource, an extracted copy is deleted when the reader goes away.
TSILOReader::~TSILOReader() { closeSource(); }

// Extracts the weather text into the archive's own folder and sets sZippedFile to the file
// written. The member is the archive name with ".txt", unless the archive holds exactly one entry
// with a ".txt" or ".sim" extension in any case, which is used instead.
void TSILOReader::extractFromArchive() {
  const fs::path archive = fs::absolute(F_FileName);
  const std::string folder = archive.parent_path().string();
  std::vector<std::string> entries;
  std::string member = withExtension(archive.filename().string(), ".txt");
  if (listArchive(archive.string(), entries) == 1) {
    const std::string ext = asciiLowerCase(fs::path(entries[0]).extension().string());
    if (ext == ".txt" || ext == ".sim") member = entries[0];
  }
  TInfoZip zip;
  // Zipped weather data may be encrypted as the weather archive is, with its password.
  zip.Password = archivePassword();
  zip.ZipFileName = archive.string();
  zip.ExtractDirectory = folder;
  zip.FilesToProcess = {member};
  zip.Overwrite = TZOverwrite::zowask;
  std::string target = (fs::path(folder) / member).string();
  // An existing file of that name is left alone: the member goes to a fresh file instead.
  zip.OnReplace = [&](TInfoZip&, std::string& name, TZOverwrite& action) {
    std::string tmpl = (fs::path(folder) / "METXXXXXX").string();
    // mkstemp creates a unique empty file from the XXXXXX template; only its name is needed, so
    // the descriptor is closed and extraction overwrites that file. If none can be made, the
    // replace is refused.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
      action = TZOverwrite::zowno;
      return;
    }
    ::close(fd);
    name = tmpl;
    target = tmpl;
    action = TZOverwrite::zowyes;
  };
  const int rc = zip.Extract();
  if (rc != ZIP_OK) {
    // Only a temporary file made in OnReplace is deleted on failure; a file under the member's own
    // name is not removed here.
    if (target != (fs::path(folder) / member).string()) ::unlink(target.c_str());
    throw EWeatherReader("Cannot extract " + member + " from " + archive.string() + ": " +
                         archiveFailureText(rc, zip.LastMessage));
  }
  // closeSource deletes this file, whether it is the temporary one or one written under the
  // member's name.
  sZippedFile = target;
}

void TSILOReader::openSource() {
  FDataZipped = isZipArchive(F_FileName);
  if (FDataZipped) extractFromArchive();
  const std::string file = FDataZipped ? sZippedFile : F_FileName;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EWeatherReader("Cannot open text weather file " + F_FileName);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FLines = splitLines(text);

  // The first line that is neither blank nor a "!" comment decides the layout; an all-blank or
  // all-comment file is rejected.
  size_t i = 0;
  for (; i < FLines.size(); ++i) {
    const std::string t = blanksTrimmed(FLines[i]);
    if (!t.empty() && t[0] != '!') break;
  }
  if (i == FLines.size())
    throw EWeatherReader("Text weather file " + F_FileName + ": format not recognised");
  const std::string& first = FLines[i];
  // Digits become "#" so the AUSSIE and ASCII first lines, which begin with varying numbers, match
  // fixed patterns: "-27.50|153.00|..." becomes "-##.##|###.##|...".
  std::string digitless = first;
  for (auto& c : digitless)
    if (c >= '0' && c <= '9') c = '#';
  FFormat = siloINVALID;
  // Layouts are tried in enum order, and the first prefix match, ignoring case, wins.
  for (int f = siloSTANDARD2; f <= siloASCII; ++f) {
    const std::string& probe = (f == siloAUSSIE || f == siloASCII) ? digitless : first;
    if (startsWithIgnoringCase(probe, kFormats[f].firstLine)) {
      FFormat = static_cast<TSILOFormat>(f);
      break;
    }
  }
  if (FFormat == siloINVALID)
    throw EWeatherReader("Text weather file " + F_FileName + ": format not recognised");
  const FormatRow& row = kFormats[FFormat];
  FFieldCount = row.fields;
  FSeparator = row.separator;
  FDateField = row.dateField;
  // Field numbers start from the table and may be overridden below by the column heading line.
  for (int k = 0; k < fieldCount; ++k) FFields[k] = row.fieldOf[k];

  if (row.dataHeader) {
    // The header is searched from the identifying line onward; the data start on the line after
    // it.
    size_t h = i;
    while (h < FLines.size() && !containsIgnoringCase(FLines[h], row.dataHeader)) ++h;
    if (h == FLines.size())
      throw EWeatherReader("Data header not found in text weather file " + F_FileName);
    FDataStart = h + 1;
    // In these layouts the line just above the header names the columns, and each recognised name
    // moves that value to its 1-based word position. "Date Day T.Max T.Min Rain" puts the date at
    // 1, maxT at 3, minT at 4 and rain at 5, while unrecognised names keep the table's numbers.
    if ((FFormat == siloSTANDARD2 || FFormat == siloSTANDARD1 || FFormat == siloOstra) && h > 0) {
      std::istringstream tokens(FLines[h - 1]);
      std::string tok;
      for (int n = 1; tokens >> tok; ++n) {
        tok = asciiLowerCase(tok);
        if (tok == "t.max" || tok == "maxt")
          FFields[fMaxT] = n;
        else if (tok == "t.min" || tok == "mint")
          FFields[fMinT] = n;
        else if (tok == "rain")
          FFields[fRain] = n;
        else if (tok == "radn")
          FFields[fRadn] = n;
        else if (tok == "vp")
          FFields[fVP] = n;
        else if (tok == "evap")
          FFields[fEvap] = n;
        else if (tok == "rhmaxt")
          FFields[fRHMaxT] = n;
        else if (tok == "date" || tok == "year")
          FDateField = n;
      }
    }
  } else {
    // Without a data header, data are taken from the top of the file.
    FDataStart = 0;
  }
  // Days come from the lines themselves, so neither line ends nor line lengths matter.
  FDataLines.clear();
  // Each non-blank line from FDataStart counts as one day, so FDataLines[k] is the line of
  // FStartDay plus k days.
  for (size_t k = FDataStart; k < FLines.size(); ++k)
    if (!blanksTrimmed(FLines[k]).empty()) FDataLines.push_back(k);
  if (FDataLines.empty())
    throw EWeatherReader("Error reading data from text weather file.\r\nNo data lines in " +
                         F_FileName);
  Day values{};
  {
    const std::string& first = FLines[FDataLines.front()];
    // The first data line fixes the field count every later line must reach; see parseLine.
    FLayoutFields = fieldsIn(first, FSeparator);
    // The SILO formats write their numbers in fixed columns.
    FLayoutLength = FFormat == siloSTANDARD1 || FFormat == siloSTANDARD2
                        ? lengthWithoutTrailingBlanks(first)
                        : 0;
  }
  // The start day comes from the first data line. loadBuffer later checks every line's own date
  // against its position.
  parseLine(FLines[FDataLines.front()], values, FStartDay);
  if (!completeDate(FStartDay))
    throw EWeatherReader("Error parsing data in text weather file: \"" +
                         FLines[FDataLines.front()] + "\"");
  // One day per further line: 365 data lines from 1 Jan 2001 end on 31 Dec 2001.
  FEndDay = shiftDate(FStartDay, static_cast<int>(FDataLines.size()) - 1, 0, 0);
  // FToday of 0 marks the buffer as empty, so the first getData loads it.
  FToday = 0;
}

void TSILOReader::closeSource() {
  FLines.clear();
  FDataLines.clear();
  FDataBuffer.clear();
  FToday = 0;
  if (FDataZipped && !sZippedFile.empty()) {
    ::unlink(sZippedFile.c_str());  // errors ignored: the file may already be gone
    sZippedFile.clear();
  }
}

// Any exception from locate, including out_of_range from substr on a short line, becomes the one
// failure message.
void TSILOReader::readLocation() {
  const std::string failure = "Latitude/longitude not found in text weather file " + F_FileName;
  try {
    locate(failure);
  } catch (const std::exception&) {
    throw EWeatherReader(failure);
  }
  // No elevation is read from these files; every file gets the same fixed value.
  F_Elevation = -999.9;
}

// Finds the location line among the lines before the data, takes latitude and longitude from it as
// text and then converts both; a missing or unreadable number raises failure.
void TSILOReader::locate(const std::string& failure) {
  const FormatRow& row = kFormats[FFormat];
  size_t at = 0;
  while (at < FLines.size() && blanksTrimmed(FLines[at]).empty()) ++at;
  // Layouts with markers search from the first non-blank line up to the data for a line starting
  // with either marker; the others skip "!" comment lines after the leading blank lines.
  if (row.marker1) {
    while (at < FDataStart && !startsWithIgnoringCase(FLines[at], row.marker1) &&
           !startsWithIgnoringCase(FLines[at], row.marker2))
      ++at;
    if (at >= FDataStart) throw EWeatherReader(failure);
  } else {
    // Skip "!" comments to the location line.
    while (at < FLines.size() && blanksTrimmed(FLines[at])[0] == '!') ++at;
    if (at >= FLines.size()) throw EWeatherReader(failure);
  }
  const std::string& line = FLines[at];
  std::string lat, lon;
  switch (FFormat) {
    case siloSTANDARD2:
    case siloSTANDARD1: {
      const size_t ong = line.find("ong:");
      // A data-drill line has both numbers after "ong:": in "Lat, Long: -27.50 153.00" lat is
      // "-27.50" and lon the next number after it, "153.00". A patched-point line has them after
      // "at:" and "ong:", and the station name in the 46 columns from column 36.
      if (startsWithIgnoringCase(line, row.marker1)) {
        if (ong == std::string::npos) throw EWeatherReader(failure);
        lat = numberFrom(line, ong + 4);
        const size_t after = line.find(lat, ong + 4);
        lon = after == std::string::npos ? std::string() : numberFrom(line, after + lat.size());
      } else {
        const size_t atPos = line.find("at:");
        if (atPos == std::string::npos || ong == std::string::npos) throw EWeatherReader(failure);
        lat = numberFrom(line, atPos + 3);
        lon = numberFrom(line, ong + 4);
        if (line.size() > 36) F_SiteName = blanksTrimmed(line.substr(36, 46));
      }
      break;
    }
    case siloOstra: {
      // The value runs from the end of the marker to any "(" and is trimmed: "latitude = -27.5
      // (DEGREES)" gives "-27.5".
      auto valueAfter = [](const std::string& l, size_t markerLen) {
        std::string rest = l.substr(markerLen);
        const size_t paren = rest.find('(');
        if (paren != std::string::npos) rest = rest.substr(0, paren);
        return blanksTrimmed(rest);
      };
      if (!startsWithIgnoringCase(line, row.marker1)) {
        // The longitude line came first; the latitude must still be there.
        size_t k = at;
        while (k < FDataStart && !startsWithIgnoringCase(FLines[k], row.marker1)) ++k;
        if (k >= FDataStart) throw EWeatherReader(failure);
        lat = valueAfter(FLines[k], std::string(row.marker1).size());
      } else {
        lat = valueAfter(line, std::string(row.marker1).size());
      }
      // Without a longitude line above the data, longitude is read as 0.
      lon = "0";
      for (size_t k = 0; k < FDataStart; ++k)
        if (startsWithIgnoringCase(FLines[k], row.marker2)) {
          lon = valueAfter(FLines[k], std::string(row.marker2).size());
          break;
        }
      break;
    }
    // The latitude is the first number from column 3 on, and the longitude the first number after
    // where that text next occurs.
    case siloAUSSIE:
      lat = numberFrom(line, 3);
      lon = numberFrom(line, 3 + lat.size() + line.substr(3).find(lat));
      break;
    case siloASCII:
      // Latitude sits in columns 0 to 5 and longitude in columns 7 to 12.
      lat = blanksTrimmed(line.substr(0, 6));
      lon = line.size() > 7 ? blanksTrimmed(line.substr(7, 6)) : std::string();
      break;
    default:
      throw EWeatherReader(failure);
  }
  double la = 0, lo = 0;
  if (!parseNumber(lat, la) || !parseNumber(lon, lo)) throw EWeatherReader(failure);
  F_Latitude = la;
  F_Longitude = lo;
}

// Splits one data line into numbered fields and fills values from the mapped fields, NaN where a
// field is empty or unmapped. It sets date from the date field, or to 0 without a valid date, and
// throws for a line shorter than the layout or a field that is not a number.
void TSILOReader::parseLine(const std::string& line, Day& values, TPackedDate& date) const {
  // A line cut short (a file whose writing stopped) must not pass as a whole day: its cut
  // number would become the value, and its missing fields gaps.
  const int fields = fieldsIn(line, FSeparator);
  if (fields < FLayoutFields ||
      (FLayoutLength > 0 && lengthWithoutTrailingBlanks(line) < FLayoutLength))
    throw EWeatherReader("The line is shorter than the file's line layout (" +
                         std::to_string(fields) + " of " + std::to_string(FLayoutFields) +
                         " fields): \"" + line + "\"");
  // Fields are read up to the highest number any value needs; two past the date field covers the
  // ASCII year, month and day. Index 0 is unused because field numbers start at 1, so count is
  // needed plus one.
  int needed = std::max(FFieldCount, FDateField + 2);
  for (int f : FFields) needed = std::max(needed, f);
  // The fields are read in place from the line, into arrays on the stack unless the layout is
  // unusually wide: nothing is copied or allocated per field.
  constexpr size_t kStackFields = 64;
  const size_t count = static_cast<size_t>(needed) + 1;
  double fieldStack[kStackFields];
  bool presentStack[kStackFields];
  std::unique_ptr<double[]> fieldHeap;
  std::unique_ptr<bool[]> presentHeap;
  double* field = fieldStack;
  bool* present = presentStack;
  if (count > kStackFields) {
    fieldHeap = std::make_unique<double[]>(count);
    presentHeap = std::make_unique<bool[]>(count);
    field = fieldHeap.get();
    present = presentHeap.get();
  }
  // present decides whether a field was read; the filler in field is not taken for an absent
  // field.
  std::fill(field, field + count, 29999.0);
  std::fill(present, present + count, false);
  std::string_view rest = line;
  for (int n = 1; n <= needed; ++n) {
    rest = blanksTrimmedView(rest);
    // Each pass takes the text up to the next separator; leading blanks are trimmed first, so with
    // blank separation a run of blanks splits only once. A field past the end of the line, or
    // empty between two separators, stays absent.
    const size_t cut = rest.find(FSeparator);
    const std::string_view text =
        blanksTrimmedView(cut == std::string_view::npos ? rest : rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (text.empty()) continue;
    // These fields are not parsed as numbers: they count as present with the value 0, whatever
    // text they hold.
    if ((FFormat == siloSTANDARD2 && n == 3) ||
        (FFormat == siloOstra && n == 1 && FDateField != 1)) {
      field[n] = 0;
      present[n] = true;
      continue;
    }
    double v = 0;
    if (!parseNumber(text, v))
      throw EWeatherReader("Error parsing data in text weather file: \"" + std::string(rest) +
                           "\"");
    field[n] = v;
    present[n] = true;
  }
  values.fill(kNoValue);
  auto take = [&](TWeatherData e, int f, double scale) {
    if (f > 0 && present[f]) values[e] = static_cast<float>(field[f] * scale);
  };
  take(wdtMaxT, FFields[fMaxT], 1);
  take(wdtMinT, FFields[fMinT], 1);
  take(wdtRain, FFields[fRain], 1);
  take(wdtRadn, FFields[fRadn], 1);
  take(wdtVP, FFields[fVP], 0.1);  // hPa to kPa
  take(wdtEpan, FFields[fEvap], 1);
  take(wdtRelH, FFields[fRHMaxT], 0.01);  // per cent to a fraction
  // date stays 0 unless the date fields are present, in range and form a complete date.
  date = 0;
  const int df = FDateField;
  if (df <= 0 || !present[df]) return;
  switch (FFormat) {
    // A year and a day of the year counted from 31 Dec of the year before: 2001 and 32 give 1 Feb
    // 2001.
    case siloOstra: {
      if (!present[df + 1]) return;
      const double year = field[df], doy = field[df + 1];
      if (year < 1 || year > 9999 || doy < 1 || doy > 366) return;
      date = shiftDate(packDate(31, 12, static_cast<int>(year) - 1), static_cast<int>(doy), 0, 0);
      break;
    }
    case siloASCII: {
      // Year, month and day sit in three consecutive fields.
      if (!present[df + 1] || !present[df + 2]) return;
      const double y = field[df], m = field[df + 1], d = field[df + 2];
      if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return;
      date = packDate(static_cast<int>(d), static_cast<int>(m), static_cast<int>(y));
      break;
    }
    default: {
      // One yyyymmdd number, rounded first: 20010215 splits into day 15, month 2 and year 2001.
      const double r = std::nearbyint(field[df]);
      if (r < 10101 || r > 99991231) return;
      const auto v = static_cast<int64_t>(r);
      date = packDate(static_cast<int>(v % 100), static_cast<int>((v % 10000) / 100),
                      static_cast<int>(v / 10000));
    }
  }
  if (!completeDate(date)) date = 0;
}

// Parses up to 100 days from Dt, fewer near FEndDay, into FDataBuffer. Each line must carry the
// date its position implies. A mismatch or an unreadable line throws EWeatherDay naming the file,
// the 1-based line number and the expected day, and leaves the buffer empty with FToday 0, so the
// next call loads again.
void TSILOReader::loadBuffer(TPackedDate Dt) {
  try {
    FToday = 0;
    FBuffStart = Dt;
    FBuffEnd = std::min(shiftDate(Dt, 99, 0, 0), FEndDay);
    const int n = dateDiff(FBuffStart, FBuffEnd) + 1;
    // getData keeps Dt within FStartDay and FEndDay, so this offset indexes FDataLines.
    const size_t first = static_cast<size_t>(dateDiff(FStartDay, Dt));
    FDataBuffer.assign(static_cast<size_t>(n), Day{});
    TPackedDate expected = Dt;
    for (int i = 0; i < n; ++i, stepDay(expected)) {
      TPackedDate date = 0;
      const size_t lineIndex = FDataLines.at(first + i);
      try {
        parseLine(FLines[lineIndex], FDataBuffer[i], date);
        if (date != expected)
          throw EWeatherReader(
              dateToText(expected) +
              " was expected but an incorrect date value was found in the weather data.");
      } catch (const std::exception& e) {
        // Where the fault is: the file, the line and the day it stands for.
        throw EWeatherDay(std::string(e.what()) + "\r\n(" + F_FileName + ", line " +
                              std::to_string(lineIndex + 1) + ", the line of " +
                              blanksTrimmed(dateToText(expected)) + ")",
                          expected);
      }
    }
    // Only a complete load marks the buffer as filled.
    FToday = FBuffStart;
  } catch (const EWeatherDay& e) {
    FToday = 0;
    FDataBuffer.clear();
    throw EWeatherDay(std::string("Error reading data from text weather file.\r\n") + e.what(),
                      e.day);
  } catch (const std::exception& e) {
    FToday = 0;
    FDataBuffer.clear();
    throw EWeatherReader(std::string("Error reading data from text weather file.\r\n") + e.what());
  }
}

// Returns false with fValue 0 for an unknown element, a date outside the file, an element these
// files never carry, a layout without its field, or an empty field. A date outside the buffer
// reloads it starting at that date, so reading forward day by day parses each line once.
bool TSILOReader::getData(TPackedDate Dt, TWeatherData Elem, float& fValue, bool bIgnoreOffsets) {
  fValue = 0;
  if (Elem >= WeatherElementCount) return false;
  // An element's day offset moves the requested date, unless bIgnoreOffsets is set.
  if (!bIgnoreOffsets && WeatherElements[Elem].dayOffset != 0)
    Dt = shiftDate(Dt, WeatherElements[Elem].dayOffset, 0, 0);
  if (Dt < FStartDay || Dt > FEndDay) return false;
  // Maps each element index to its entry in FFields, -1 for elements these files never carry; the
  // order follows the weather element numbering.
  static const int kFieldOf[WeatherElementCount] = {fMaxT, fMinT, fRain,   -1, fRadn, fVP,
                                                    -1,    fEvap, fRHMaxT, -1, -1};
  if (kFieldOf[Elem] < 0 || FFields[kFieldOf[Elem]] <= 0) return false;
  if (FToday == 0 || Dt < FBuffStart || Dt > FBuffEnd) loadBuffer(Dt);
  FToday = Dt;
  // With the buffer starting at 1 Jan, 3 Jan is entry 2.
  const float v = FDataBuffer[static_cast<size_t>(dateDiff(FBuffStart, Dt))][Elem];
  // An empty field is no value, not the number that stands for one.
  if (std::isnan(v)) return false;
  fValue = v;
  return true;
}

}  // namespace vdn
