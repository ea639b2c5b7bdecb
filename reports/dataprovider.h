// A data provider: a source of output columns for a report section. It owns a numeric and a
// text column array and the transformer, and runs the read sequence: resolve the fields, read
// the run information and the rows, then aggregate or transform them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reports/arraycontainer.h"
#include "reports/providerinfo.h"
#include "reports/transform.h"

namespace vdn {

class TDataProvider {
 public:
  TDataProvider() = default;
  virtual ~TDataProvider() = default;
  TDataProvider(const TDataProvider&) = delete;
  TDataProvider& operator=(const TDataProvider&) = delete;

  virtual int getFieldIndex(const std::string& name) = 0;
  virtual void readRunInfo() = 0;
  // The two hooks of read, the field-list form first. The base forms read nothing.
  virtual int readSource(TArrayObject& data, const std::vector<int>& fieldIndices);
  virtual int readSource(TArrayObject& data, TFieldList& fields);
  virtual int getColCount(const TFieldList& fields, int& maxFields);
  virtual int getTotalFieldCount() = 0;
  // Fills data with one column per field that is not an expression, in list order (the Date
  // field, put first by callers, gives column 0); returns the number of rows. Lets the
  // transformer's TransformError pass.
  virtual int read(TArrayObject& data, TFieldList& fields);
  virtual std::string getFieldName(int fieldIndex) = 0;

  void initTransform(TTransform transform, TInterval transformInterval, int transformIntervalCount,
                     const TPercentileArray& percentiles) {
    transformer.initTransform(transform, transformInterval, transformIntervalCount, percentiles);
  }
  void initAggregation(TInterval interval, int count) {
    transformer.initAggregation(interval, count);
  }

  bool DateTimeSet() const { return FDateTimeSequence; }
  void setDateTimeSet(bool v) {
    FDateTimeSequence = v;
    transformer.setDateTimeSet(v);
  }
  const std::string& Name() const { return FName; }
  void setName(std::string v) { FName = std::move(v); }
  double StartTime() const { return FStartTime; }
  double EndTime() const { return FEndTime; }
  void setStartTime(double t) { FStartTime = t; }
  void setEndTime(double t) { FEndTime = t; }
  double DataStartTime() const { return FDataStartTime; }
  double DataEndTime() const { return FDataEndTime; }

  TDoubleObject& DblData() { return FDblData; }
  TStringObject& StrData() { return FStrData; }
  TDataTransformer& Transformer() { return transformer; }

  // Called before a long statement so that a window can handle its pending messages.
  std::function<void()> processMessages;

 protected:
  bool FDateTimeSequence = false;
  std::string FName;
  double FStartTime = 0;
  double FEndTime = 0;
  double FDataStartTime = 0;
  double FDataEndTime = 0;
  TDoubleObject FDblData;
  TStringObject FStrData;
  TDataTransformer transformer;
};

}  // namespace vdn
