// The template filler on any text: it must end, never read past the text, and leave text
// without a placeholder of a known provider as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reports/datatext.h"

namespace {

using namespace vdn;

// Knows no field by name and reads one row of four fixed cells on every call, among them a cell
// shaped like a placeholder and one holding an ampersand.
class FixedProvider : public TDataProvider {
 public:
  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  int getTotalFieldCount() override { return 4; }
  std::string getFieldName(int) override { return {}; }
  int read(TArrayObject& data, TFieldList&) override {
    static const char* cells[] = {"45356", "1.5", "<!--@1//a@-->", "x&y"};
    // Four columns by one row, matching the setValue(c, 0, …) calls below.
    data.setLength(4, 1);
    for (std::size_t c = 0; c < 4; ++c) data.setValue(c, 0, std::string(cells[c]));
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FixedProvider provider;
  // Built on the first call only and shared by every later input; providers 1 and 22 get the same
  // four columns.
  static const std::unique_ptr<TDataText> section = [] {
    auto s = std::make_unique<TDataText>();
    s->addProvider(1)->dataProvider = &provider;
    s->addProvider(22)->dataProvider = &provider;
    for (int id : {1, 22}) {
      s->addColumn(id, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
      s->addExpressionColumn(id, "a * 2", {"a"}, "e", "E", "", true, 0, TAggreg::none);
      TFieldDescr* a = s->addColumn(id, 5, "a", "A", "", true, 0, TAggreg::none, 0);
      a->fieldHeadings = {"one", "two"};
      a->typeCode = 6;
      a->decplaces = 1;
      s->addColumn(id, 6, "b", "B", "", true, 0, TAggreg::none, 2)->typeCode = 10;
    }
    return s;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string filled = text;
  for (auto& setting : section->providerList) section->fillPlaceholders(filled, *setting);
  // Only a text with no "<!--@" must come out unchanged; a text with one may change in any way,
  // and for it the check is that filling ends without a fault.
  if (text.find("<!--@") == std::string::npos && filled != text) __builtin_trap();
  return 0;
}
