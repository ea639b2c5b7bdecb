// The management component: runs a simulation's rule script day by day. Its globals are its
// properties (read-only, writeable when VOLATILE, never when CONST); at each "do_management" it
// processes the statements due today, fetching simulation values through drivers, publishing
// the script's events and sending set requests; the script's ON_EVENT handlers are subscribed
// events of the component.
#pragma once

#include "core/stddate.h"
#include "framework/cwinstance.h"
#include "core/folderfile.h"
#include "rules/manclass.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

// The first line of every management log: a later run replaces only a file that begins so.
inline constexpr const char* MANAGEMENT_LOG_FIRST_LINE =
    "Management log of a simulation run; the next run with this log file replaces it";

class TManagerInstance : public TCropwellInstance {
 public:
  enum : int {
    P_RULES = 9,
    P_LOG_SET = 10,
    P_LOGFILE = 11,
    FIRST_GLOBAL_PROPERTY = 20,
    D_TIME = 1,
    FIRST_VALUE_DRIVER = 2,
    E_DO_MANAGEMENT = 1,
    FIRST_HANDLER_EVENT = 2,
    FIRST_PUBLISHED_EVENT = 100000,
  };

  explicit TManagerInstance(void* pWrap);
  ~TManagerInstance() override;

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  bool writeProperty(int propertyID, TTypedValue& value) override;
  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override;
  void processSetSuccess(uint32_t msgFrom, uint32_t regID, bool success) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;
  void processEntityInfo(const std::string& reqName, const std::string& returnName,
                         uint32_t ownerID, uint32_t entityID, int kind,
                         const std::string& DDML) override;

  const std::vector<std::string>& scriptLines() const { return FLines; }

 private:
  struct Found {
    std::string name;
    uint32_t owner = 0;
    std::string ddml;
  };
  std::vector<Found> query(const std::string& name, int kind);
  std::unique_ptr<TRuleManager> parseScript(TPackedDate firstDay) const;
  TPackedDate readToday();

  // Runs the manager until it has nothing more to do, serving each request.
  void serve(bool inHandler);
  // scriptLine: the line of the script's statement that published the event (0: from outside).
  void runHandler(const std::string& handlerName, const TTypedValue& params, int scriptLine = 0);
  void supplyVariable();
  void publishEvent(TManageEvent& event);
  void assignExternal(TManageEvent& event);
  void logInternal(TManageEvent& event);
  int ownHandler(const std::string& eventName) const;

  // Ends the run; nothing is processed afterwards.
  void fail(const std::string& text);
  std::string linesMentioning(const std::string& name) const;
  void logLine(int scriptLine, const std::string& text);
  void writeLog(const std::string& line);

  std::vector<std::string> FLines;
  bool FLogSet = false;
  std::string FLogFileName;
  TFileDescriptor FLog;  // the management log, written by descriptor

  std::unique_ptr<TRuleManager> FProbe;  // the script read before the first day is known
  std::unique_ptr<TRuleManager> FRules;
  std::vector<std::string> FHandlerNames;  // lower-cased, by handler position
  TPackedDate FToday = 0;
  bool FFailed = false;
  int FRuns = 0;  // handler runs begun, to see one nested inside a request

  std::vector<Found> FFound;
  std::map<std::string, int> FValueDrivers;  // variable name -> driver ID
  std::map<std::string, int> FPublished;     // event name -> event ID
  std::map<std::string, int> FSetters;       // property name -> setter ID
  TTypedValue* FDriverValue = nullptr;       // the value the last driver request brought
  bool FSetAnswered = false;
  bool FSetSucceeded = false;
  int FNextDriver = FIRST_VALUE_DRIVER;
  int FNextEvent = FIRST_PUBLISHED_EVENT;
  int FNextSetter = 0;
};

}  // namespace vdn
