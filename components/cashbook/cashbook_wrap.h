// The cashbook component: the farm's accounts, moved to the current date by `do_cashbook`,
// booked by `earn` and `spend`, written out as a gross-margin report by `report`.
#pragma once

#include "components/cashbook/cashbook_edit.h"
#include "components/cashbook/cashclass.h"
#include "framework/clockedinstance.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

inline constexpr const char* CASHBOOK_ITEMS_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/><field name=\"full_name\" "
    "kind=\"string\"/>"
    "<field name=\"units\" kind=\"string\"/><field name=\"price\" kind=\"string\"/>"
    "<field name=\"params\" kind=\"string\" array=\"T\"><element "
    "kind=\"string\"/></field></element></type>";

inline constexpr const char* CASHBOOK_CONSTANTS_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/><field name=\"value\" "
    "kind=\"double\"/>"
    "</element></type>";

inline constexpr const char* CASHBOOK_GRIDS_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
    "<field name=\"row_limits\" kind=\"double\" array=\"T\"><element kind=\"double\"/></field>"
    "<field name=\"col_limits\" kind=\"double\" array=\"T\"><element kind=\"double\"/></field>"
    "<field name=\"values\" array=\"T\"><element kind=\"double\" array=\"T\"><element "
    "kind=\"double\"/></element>"
    "</field></element></type>";

inline constexpr const char* CASHBOOK_TRANSACT_TYPE =
    "<type><field name=\"name\" kind=\"string\"/><field name=\"amount\" kind=\"double\"/>"
    "<field name=\"param1\" kind=\"double\"/><field name=\"param2\" kind=\"double\"/>"
    "<field name=\"param3\" kind=\"double\"/><field name=\"param4\" kind=\"double\"/></type>";

inline constexpr const char* CASHBOOK_REPORT_TYPE =
    "<type><field name=\"filename\" kind=\"string\"/></type>";

class TCashbookInstance : public TClockedInstance {
 public:
  enum : int {
    D_TIME = 11,
    E_DO_CASHBOOK = 1,
    E_EARN = 2,
    E_SPEND = 3,
    E_REPORT = 4,
    P_RESET_DAY = 9,
    P_RESET_MONTH = 10,
    P_REPORT_PERIOD = 11,
    P_INIT_CASH = 12,
    P_DISCOUNT = 13,
    P_INCOME = 14,
    P_EXPENSES = 15,
    P_CONSTANTS = 16,
    P_GRIDS = 17,
    P_CURRENCY = 18,
    P_CASH = 19,
    P_DISCOUNT_CASH = 20,
  };

  explicit TCashbookInstance(void* pWrap);
  ~TCashbookInstance() override;

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;

  const TCashbookEditorValues& initValues() const { return FInitInfo; }
  const TCashBook& cashbook() const { return *FCashbook; }

  // Builds the cash book from the init values (after checking them).
  void buildCashBook();

 private:
  std::unique_ptr<TCashBook> FCashbook;
  TCashbookEditorValues FInitInfo;
  std::vector<double> FTransactParams;
};

// The file a `report` event writes: a relative name resolves in the run's folder (the folder of
// the document being run, else the current folder). A name that leads outside that folder
// (absolute elsewhere, "..", a symbolic link), names a folder or device, or a file the run must
// not replace (runOutputPath), raises CashbookError naming it.
std::string cashbookReportPath(const std::string& sFileName);

// Init value record <-> the component's property values.
void itemsFromValue(const TTypedValue& value, std::vector<TLineItemValues>& items);
void itemsToValue(const std::vector<TLineItemValues>& items, TTypedValue& value);
void constantsFromValue(const TTypedValue& value, std::vector<TConstantValues>& constants);
void constantsToValue(const std::vector<TConstantValues>& constants, TTypedValue& value);
void gridsFromValue(const TTypedValue& value, std::vector<TPriceGridValues>& grids);
void gridsToValue(const std::vector<TPriceGridValues>& grids, TTypedValue& value);

}  // namespace vdn
