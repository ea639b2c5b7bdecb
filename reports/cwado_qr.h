// The query over an outputs database of kind "MS Access": the output component's SQLite file.
// Opening never creates a file; in read mode the file is opened read-only.
#pragma once

#include "reports/cwquery.h"

namespace vdn {

class TcwADOQuery : public TcwQuery {
 public:
  explicit TcwADOQuery(std::string dbName);
  TcwADOQuery(std::string dbName, std::string hostName, std::string user, std::string password,
              TAccessMode mode);
  ~TcwADOQuery() override;

  bool RunSQL(std::string_view sql, std::span<const TQueryParam> params = {}) override;
  bool ExecSQL(std::string_view sql, std::span<const TQueryParam> params = {}) override;
  std::string QuotationMark() const override { return "#"; }

 private:
  struct Impl;
  void initQuery();
  bool run(std::string_view sql, std::span<const TQueryParam> params, bool rows);
  std::unique_ptr<Impl> d;
};

}  // namespace vdn
