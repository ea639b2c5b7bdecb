/*
 * Writes daily weather values into a Climora file through a MetLocality, keeping a window of at
 * most two records in memory. setToday loads a date and the one after it, and setData and
 * setMissing edit that window. Changing the date, extending or closing writes the window back
 * first. close summarises the file before closing it; the destructor calls close but drops its
 * errors.
 */
#include "climorawriter.h"

#include <algorithm>
#include <cmath>

#include "weatherreader.h"

namespace vdn {

TClimoraWriter::TClimoraWriter(const std::string& sCWFName, const std::string& sLocName,
                               TPackedDate FirstDay, TPackedDate LastDay, float fLatitude,
                               float fLongitude, float fElevation) {
  if (!FLocality.InitEmpty(sCWFName, sLocName, ClimoraWriterCode, FirstDay, LastDay, fLatitude,
                           fLongitude, fElevation, true))
    throw EWeatherReader("Cannot create weather file " + sCWFName);
}

TClimoraWriter::TClimoraWriter(const std::string& sCWFName) {
  if (!FLocality.Init(sCWFName, true)) throw EWeatherReader("Error opening GWF " + sCWFName);
}

TClimoraWriter::~TClimoraWriter() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; close() is there for callers who need to know.
  }
}

void TClimoraWriter::flush() {
  // A zero FBuffStart marks an empty window, so there is nothing to write.
  if (FBuffStart == 0) return;
  // Only the records that were loaded go back: two normally, one when the window sat on LastDay.
  const int32_t n = dateDiff(FBuffStart, FBuffEnd) + 1;
  if (!FLocality._PutDaily(ClimoraWriterCode, FBuffStart, FBuffEnd, std::span(FBuffer).first(n)))
    throw EWeatherReader("Error writing GWF " + FLocality.FileName);
}

void TClimoraWriter::close() {
  if (!FLocality.IsOpen()) return;
  flush();
  FBuffStart = FBuffEnd = 0;
  const bool summarised = FLocality.Summarise();
  // The name is copied while the file is still open, before Done(false), so the error message can
  // use it.
  const std::string name = FLocality.FileName;
  FLocality.Done(false);
  if (!summarised) throw EWeatherReader("Error writing GWF " + name);
}

void TClimoraWriter::setToday(TPackedDate Dt) {
  // Asking again for the loaded date keeps the window and any values set in it that are not yet
  // written.
  if (Dt == FBuffStart) return;
  flush();
  FBuffStart = FBuffEnd = 0;
  if (Dt < FirstDay() || Dt > LastDay())
    throw EWeatherReader(dateToText(Dt) + " is outside the weather file " + FLocality.FileName);
  // The window is Dt and the following date, clipped at LastDay.
  const TPackedDate end = std::min(shiftDate(Dt, 1, 0, 0), LastDay());
  const int32_t n = dateDiff(Dt, end) + 1;
  if (FLocality._GetDaily(Dt, end, std::span(FBuffer).first(n)) != n)
    throw EWeatherReader("Error reading GWF " + FLocality.FileName);
  FBuffStart = Dt;
  FBuffEnd = end;
}

TMetRecord* TClimoraWriter::record(TWeatherData Elem, bool bIgnoreOffsets) {
  if (FBuffStart == 0 || Elem >= WeatherElementCount || !WeatherElements[Elem].inClimora)
    return nullptr;
  // On the last day a next-morning reading has no record to go to and is not written back;
  // the last record keeps the reading of the morning it was taken.
  return &FBuffer[bIgnoreOffsets ? 0 : WeatherElements[Elem].dayOffset];
}

void TClimoraWriter::setData(TWeatherData Elem, float fValue, bool bIgnoreOffsets) {
  TMetRecord* r = record(Elem, bIgnoreOffsets);
  if (!r) return;
  const TWeatherElementInfo& info = WeatherElements[Elem];
  // A zero or negative snow value leaves the stored snow field as it was.
  if (!(Elem == wdtSnow && fValue <= 0)) {
    // Values are stored as scaled int16: with scale 0.1, 12.34 gives 123.4, which rounds to 123;
    // results outside the int16 range are clamped, and NaN becomes MetFileMissing.
    const double v = std::nearbyint(static_cast<double>(fValue / info.scale));
    r->Data[info.column] =
        std::isnan(v) ? MetFileMissing : static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  if (Elem == wdtSnow && fValue > 0) r->Events |= MetSnowEvent;
}

void TClimoraWriter::setMissing(TWeatherData Elem, bool bIgnoreOffsets) {
  TMetRecord* r = record(Elem, bIgnoreOffsets);
  if (r) r->Data[WeatherElements[Elem].column] = MetFileMissing;
}

bool TClimoraWriter::extend(TPackedDate dtNewFirst, TPackedDate dtNewLast) {
  try {
    flush();
    // The window is dropped because the file's date range may change underneath it.
    FBuffStart = FBuffEnd = 0;
    if (dtNewFirst >= FirstDay()) return FLocality.Expand(dtNewLast);
    const TMetLocalityRecord& r = FLocality.FMetRecord;
    // An earlier start rebuilds the file with its current columns and event column, keeps at least
    // its current last day, and summarises it again.
    if (!FLocality.Rebuild(r.Columns, r.EventColumn, dtNewFirst, std::max(dtNewLast, LastDay()),
                           ClimoraWriterCode, true))
      return false;
    return FLocality.Summarise();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vdn
