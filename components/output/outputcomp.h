// The output component: collects the values of other components' properties at each of its
// update events, aggregates them over a reporting interval and writes one record per interval
// into an outputs database.
#pragma once

#include "framework/clockedinstance.h"
#include "outreporter.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace vdn {

// The element type of the `outputs` init value.
inline constexpr const char* OUTPUT_OUTPUTS_TYPE =
    "<type array=\"T\"><element><field name=\"varname\"   kind=\"string\"/>"
    "<field name=\"alias\"     kind=\"string\"/><field name=\"aggreg\"    kind=\"string\"/>"
    "<field name=\"decplaces\" kind=\"integer4\"/></element></type>";

// What the `password` property reads back; given as an init value it keeps the password.
inline constexpr const char* OUTPUT_PASSWORD_MASK = "********";

class TDB_OutInstance : public TClockedInstance {
 public:
  enum : int {
    P_DBNAME = 9,
    P_INTERVAL = 12,
    P_INTERVALUNIT = 13,
    P_OUTPUTS = 14,
    P_TITLE = 15,
    P_CWSNAM = 16,
    P_RUNID = 17,
    P_RUNDESCR = 18,
    P_KIND = 19,
    P_TACTICAL = 20,
    P_HOSTNAME = 21,
    P_USERNAME = 22,
    P_PASSWORD = 23,
    D_TIME = 1,
    D_FIRST_OUTPUT = 11,
    E_UPDATE_OUTPUTS = 1,
    E_UPDATE_OUTPUTS_TIMESTAMP = 2,
  };

  explicit TDB_OutInstance(void* pWrap);
  ~TDB_OutInstance() override;

  void Initialise(int iStage) override;
  void Terminate() override;
  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;
  void processEntityInfo(const std::string& reqName, const std::string& returnName,
                         uint32_t ownerID, uint32_t entityID, int kind,
                         const std::string& DDML) override;

  const TDBReporter& reporter() const { return FReporter; }

 private:
  // The update's states, each failure reported as an output error of the step; the error
  // handling kept out of the dispatch of every state.
  [[gnu::noinline]] int collectState(int eventID, int state, TTypedValue* params);
  [[gnu::noinline]] int otherEventState(int eventID, int state, uint32_t publisher,
                                        TTypedValue* params);
  void collectState1(int eventID);
  void collectState2(int eventID, TTypedValue* params);
  // At the first update, or once a driver was added: false when a name was not found (and
  // reported).
  [[gnu::noinline]] bool knowDrivers();
  [[gnu::noinline]] void takeTimeStamp(TTypedValue* params);
  void collectState3();
  void checkDatabase() {
    if (!FReporter.ready() && !FDbProblemSent) [[unlikely]]
      databaseFailed();
  }
  [[gnu::noinline]] void databaseFailed();
  // An update's failure, reported as an output error of the step.
  [[gnu::noinline]] void updateFailed(const std::exception& e);

  TDBReporter FReporter;
  // Names of the variables to read; an entry becomes empty once its property has been found.
  std::vector<std::string> FRequests;
  // The time driver and the drivers of the names found, asked for at every update; made again
  // once a driver is added.
  std::vector<int> FUpdateDrivers;
  bool FValueDriversKnown = false;
  bool FFirstTime = true;
  bool FDbProblemSent = false;
  std::string FClaim;  // the database this component holds in the process; "" when none
};

}  // namespace vdn
