// The hay-cutting rule: when and how pasture is cut for hay or silage, and what becomes of the
// fodder. Its defaults are the configuration attributes of the hay-cutting class.
#pragma once

#include "farmsystem/gobject.h"

#include <string>

namespace vdn {

// Each accessor reads or writes one named field of the record declared in the constructor, so
// values live in the typed field record and not in members of the class.
class TGHayCutting : public TSownfieldObject {
 public:
  TGHayCutting();

  // Packed dates; a value of 0 means the day is unset and shows blank in asHTML.
  TPackedDate StartDay() const { return getDateValue(field("start")); }
  void setStartDay(TPackedDate d) { setDateValue(field("start"), d); }
  TPackedDate FinishDay() const { return getDateValue(field("finish")); }
  void setFinishDay(TPackedDate d) { setDateValue(field("finish"), d); }
  TPackedDate SellSurplusDay() const { return getDateValue(field("sell_doy")); }
  void setSellSurplusDay(TPackedDate d) { setDateValue(field("sell_doy"), d); }
  // These two flags are shown only for the production policy (3), where they force a cut on the
  // first or last day of the window.
  bool CutAtStart() const { return getBoolValue(field("cut_start")); }
  void setCutAtStart(bool b) { setBoolValue(field("cut_start"), b); }
  bool CutAtFinish() const { return getBoolValue(field("cut_finish")); }
  void setCutAtFinish(bool b) { setBoolValue(field("cut_finish"), b); }
  std::string Trigger() const { return getStrValue(field("trigger")); }
  // One of "time", "dd", "dm", "ddm", "cp", "none"; anything else raises "Bad trigger type: ".
  void setTrigger(const std::string& t);
  // Its meaning follows the trigger: the cutting interval in days ("time") or degree days ("dd"),
  // or the kg/ha yield threshold for "dm", "ddm" and "cp".
  double TriggerLevel() const { return getRealValue(field("trigger_level")); }
  void setTriggerLevel(double v) { setRealValue(field("trigger_level"), v); }
  bool MakeSilage() const { return getBoolValue(field("silage")); }
  void setMakeSilage(bool b) { setBoolValue(field("silage"), b); }
  // A fraction from 0 to 1 of the cut material that is gathered, shown as a percentage.
  double Efficiency() const { return getRealValue(field("efficiency")); }
  void setEfficiency(double v) { setRealValue(field("efficiency"), v); }
  double CuttingHeight() const { return getRealValue(field("cut_height")); }
  void setCuttingHeight(double v) { setRealValue(field("cut_height"), v); }
  // A fraction, like DMContent (kg/kg), and asHTML multiplies both by 100 for display.
  double DMDLoss() const { return getRealValue(field("dmd_loss")); }
  void setDMDLoss(double v) { setRealValue(field("dmd_loss"), v); }
  double DMContent() const { return getRealValue(field("dm_content")); }
  void setDMContent(double v) { setRealValue(field("dm_content"), v); }
  bool DoConserve() const { return getBoolValue(field("conserve")); }
  void setDoConserve(bool b) { setBoolValue(field("conserve"), b); }
  double AbortLevel() const { return getRealValue(field("abort_level")); }
  void setAbortLevel(double v) { setRealValue(field("abort_level"), v); }
  bool FeedOldestFirst() const { return getBoolValue(field("feed_oldest")); }
  void setFeedOldestFirst(bool b) { setBoolValue(field("feed_oldest"), b); }
  bool SellOldestFirst() const { return getBoolValue(field("sell_oldest")); }
  void setSellOldestFirst(bool b) { setBoolValue(field("sell_oldest"), b); }
  // Three alternative units for the fodder to keep; asHTML shows the first that is positive in the
  // order kg/head, tonnes, kg/ha.
  double ReserveTonnes() const { return getRealValue(field("retain_t")); }
  void setReserveTonnes(double v) { setRealValue(field("retain_t"), v); }
  double ReserveKgHead() const { return getRealValue(field("retain_kghd")); }
  void setReserveKgHead(double v) { setRealValue(field("retain_kghd"), v); }
  double ReserveKgHa() const { return getRealValue(field("retain_kgha")); }
  void setReserveKgHa(double v) { setRealValue(field("retain_kgha"), v); }

  // 0 no cut, 1 once a year, 2 regularly, 3 by production.
  int cuttingPolicy() const;

  // Returns false and opens no editor.
  bool edit() override { return false; }
  std::string asHTML(bool bRecurse) const override;
  void setToDefault() override;

 protected:
  // Matches the type name given in the constructor's field list.
  std::string GetObjectType() const override { return "haycutting rule"; }
};

}  // namespace vdn
