/*
 * Provides the base read sequence shared by all data providers. read resolves each field's name or
 * index, reads the run information, settles the time range, calls the two readSource hooks and has
 * the transformer summarise the rows. The base hooks read nothing.
 */
#include "reports/dataprovider.h"

namespace vdn {

int TDataProvider::readSource(TArrayObject&, const std::vector<int>&) { return 0; }

int TDataProvider::readSource(TArrayObject&, TFieldList&) { return 0; }

int TDataProvider::getColCount(const TFieldList&, int& maxFields) {
  maxFields = 0;
  return 0;
}

// A field with an index but no name gets its name from the provider. A field with index 0 gets its
// index from its name, or UNUSED_FIELD_INDEX when it has no name.
int TDataProvider::read(TArrayObject& data, TFieldList& fields) {
  for (auto& f : fields) {
    if (f->fieldIndex > 0 && f->fieldName.empty())
      f->fieldName = getFieldName(f->fieldIndex);
    else if (f->fieldIndex == 0)
      f->fieldIndex = f->fieldName.empty() ? UNUSED_FIELD_INDEX : getFieldIndex(f->fieldName);
  }
  readRunInfo();
  // A time of 0 means unset, so the range falls back to the one readRunInfo found in the data.
  if (FStartTime == 0 && FDataStartTime != 0) FStartTime = FDataStartTime;
  if (FEndTime == 0 && FDataEndTime != 0) FEndTime = FDataEndTime;
  // Such a range selects no rows, so the transformer would never see it: say so here.
  if (FStartTime != 0 && FEndTime != 0 && FEndTime < FStartTime)
    throw TransformError("End date cannot be earlier than start date");
  // The indices form is tried only when the field-list form returned no rows.
  int n = readSource(data, fields);
  if (n == 0) {
    std::vector<int> indices;
    for (const auto& f : fields) indices.push_back(f->fieldIndex);
    n = readSource(data, indices);
  }
  // The summary's count replaces the raw row count; nothing is summarised when no rows were read.
  if (n > 0) n = transformer.summarise(data, fields, FStartTime, FEndTime);
  return n;
}

}  // namespace vdn
