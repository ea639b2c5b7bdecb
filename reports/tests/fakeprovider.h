// A data provider over column arrays held in memory, for the report section tests: read copies
// the columns as they stand and remembers what the section asked of it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/osinterface.h"
#include "reports/dataprovider.h"

namespace vdn::testutil {

class ArrayProvider : public TDataProvider {
 public:
  ArrayProvider() = default;
  explicit ArrayProvider(std::vector<std::vector<std::string>> columns)
      : cols(std::move(columns)) {}

  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  int getTotalFieldCount() override { return static_cast<int>(cols.size()); }
  std::string getFieldName(int) override { return {}; }

  int read(TArrayObject& data, TFieldList&) override {
    ++reads;
    const std::size_t rows = cols.empty() ? 0 : cols[0].size();
    data.setLength(static_cast<long long>(cols.size()), static_cast<long long>(rows));
    for (std::size_t c = 0; c < cols.size(); ++c)
      for (std::size_t r = 0; r < rows && r < cols[c].size(); ++r) data.setValue(c, r, cols[c][r]);
    seenDateTime = DateTimeSet();
    seenStart = StartTime();
    seenEnd = EndTime();
    return static_cast<int>(rows);
  }

  std::vector<std::vector<std::string>> cols;  // [column][row], texts as stored
  int reads = 0;
  bool seenDateTime = false;
  double seenStart = 0;
  double seenEnd = 0;
};

// A folder of its own inside the process's private temporary folder, removed afterwards.
class PageDir {
 public:
  PageDir() : path_(makePrivateTempSubfolder("pages-")) {}
  ~PageDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PageDir(const PageDir&) = delete;
  PageDir& operator=(const PageDir&) = delete;
  std::string file(const std::string& name) const { return path_ + name; }
  // Without the trailing "/".
  std::string folder() const { return path_.substr(0, path_.size() - 1); }

 private:
  std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vdn::testutil
