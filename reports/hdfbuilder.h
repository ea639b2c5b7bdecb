// The HDF5 export: one outputs database copied into an HDF5 file, one group named after the
// simulation and in it one table per run, a fixed-size record per output time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/dboutinfo.h"
#include "reports/hdfinterface.h"

namespace vdn {

class TDBProvider;

// The progress window of a long command; the default shows nothing.
class TProgressSink {
 public:
  virtual ~TProgressSink() = default;
  virtual void setPosition(int /*percent*/) {}
  virtual void setMessage(const std::string& /*text*/) {}
  virtual void show() {}
  virtual void hide() {}
  virtual bool showing() const { return false; }
};

class THDFBuilder {
 public:
  static constexpr int kTextSize = 64;

  // The library from the program's folder, or from the given folder.
  explicit THDFBuilder(std::unique_ptr<TProgressSink> progress = nullptr);
  THDFBuilder(const std::string& libraryFolder, std::unique_ptr<TProgressSink> progress);
  ~THDFBuilder();

  bool libraryLoaded(std::string& errorMsg) const { return FInterface.libraryLoaded(errorMsg); }
  // False when the library is not loaded or no table was made (the caller then shows "Could
  // not perform copy!"). A missing database, or one of an unknown kind, is reported here and
  // gives true with nothing written.
  bool convertDB(const TDBOutLocation& dbOutInf, const std::string& hdfFileName);

  // The columns of the last conversion.
  const std::vector<std::string>& fieldNames() const { return FsFieldNames; }
  const std::vector<int>& fieldTypes() const { return FFieldTypes; }
  std::size_t recordSize() const { return FRecordSize; }

 private:
  void defineColumns(TDBProvider& reader);
  bool writeTables(TDBProvider& reader, const std::string& hdfFileName);

  THDFInterface FInterface;
  std::vector<int> FFieldIndexes;
  std::vector<std::size_t> FFieldOffsets;
  std::vector<int> FFieldTypes;
  std::vector<int> FFieldSizes;
  std::vector<const char*> FFieldNames;
  std::vector<std::string> FsFieldNames;
  std::size_t FRecordSize = 0;
  int nFields = 0;
  std::unique_ptr<TProgressSink> ProgressForm;
};

// The date text of a record: "yyyy-mm-dd" at midnight, else "yyyy-mm-dd hh:nn:ss".
std::string hdfDateText(double dateTime);
// text cut to at most size bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t size);

}  // namespace vdn
