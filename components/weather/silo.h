// Daily weather from SILO text files, plain or zipped, in five layouts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "weatherreader.h"

namespace vdn {

enum TSILOFormat { siloSTANDARD2, siloSTANDARD1, siloOstra, siloAUSSIE, siloASCII, siloINVALID };

class TSILOReader : public TWeatherReader {
 public:
  explicit TSILOReader(const std::string& sDataFile);
  ~TSILOReader() override;

  TPackedDate FirstDay() override { return FStartDay; }
  TPackedDate LastDay() override { return FEndDay; }
  using TWeatherReader::FirstDay;
  using TWeatherReader::LastDay;
  bool getData(TPackedDate Dt, TWeatherData Elem, float& fValue,
               bool bIgnoreOffsets = false) override;

  TSILOFormat Format() const { return FFormat; }
  bool Zipped() const { return FDataZipped; }
  // The file read in place of a zipped one; empty for a plain file.
  const std::string& ExtractedFile() const { return sZippedFile; }

 protected:
  void openSource() override;
  void closeSource() override;
  void readLocation() override;

 private:
  // Field numbers (1-based, 0 = none) of the values the formats carry.
  enum Field { fMaxT, fMinT, fRain, fRadn, fVP, fEvap, fRHMaxT, fieldCount };
  using Day = std::array<float, WeatherElementCount>;

  void extractFromArchive();
  void locate(const std::string& failure);
  void parseLine(const std::string& line, Day& values, TPackedDate& date) const;
  void loadBuffer(TPackedDate Dt);

  bool FDataZipped = false;
  TSILOFormat FFormat = siloINVALID;
  TPackedDate FStartDay = 0;
  TPackedDate FEndDay = 0;
  std::string sZippedFile;
  std::vector<std::string> FLines;  // every line of the file, line ends removed
  size_t FDataStart = 0;            // index of the first data line
  std::vector<size_t> FDataLines;   // indices of the non-blank data lines, one a day
  std::vector<Day> FDataBuffer;
  TPackedDate FBuffStart = 0;
  TPackedDate FBuffEnd = 0;
  TPackedDate FToday = 0;
  int FFieldCount = 0;
  // The line layout the first data line sets: its number of fields and, for the fixed-width
  // formats, its length without trailing blanks (0: not checked). A shorter line is cut.
  int FLayoutFields = 0;
  size_t FLayoutLength = 0;
  char FSeparator = ' ';
  int FDateField = 1;
  std::array<int, fieldCount> FFields{};
};

}  // namespace vdn
