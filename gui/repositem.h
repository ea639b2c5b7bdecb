// The items of a repository: folders with notes, configured components (with their init values,
// or an outside framework's native init text), report plans and code fragments. Items are held
// in the repository's flat list and linked to their parents, which they do not own.
#pragma once

#include "core/sdmlvalue.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCompParser;
class TGReport;

class TReposItem {
 public:
  // `elementText` is the item's XML element; the base reads nothing of it.
  TReposItem(std::string_view elementText, TReposItem* parent);
  virtual ~TReposItem();
  TReposItem(const TReposItem&) = delete;
  TReposItem& operator=(const TReposItem&) = delete;

  const std::string& Name() const { return FName; }
  virtual void setItemName(std::string_view name) { FName = name; }
  const std::string& ItemType() const { return FItemType; }
  int ImageIndex() const { return FImageIndex; }
  void setImageIndex(int i) { FImageIndex = i; }
  const std::string& InitText() const { return FInitText; }
  void setInitText(std::string_view s) { FInitText = s; }
  const std::string& SeqEventText() const { return FSeqEventText; }
  void setSeqEventText(std::string_view s) { FSeqEventText = s; }
  TReposItem* getParent() const { return parentItem; }
  void setParent(TReposItem* parent) { parentItem = parent; }

 protected:
  TReposItem* parentItem = nullptr;
  std::string FItemType = "folder";
  int FImageIndex = 0;
  std::string FInitText;
  std::string FSeqEventText;
  std::string FName;
};

class TFolderItem : public TReposItem {
 public:
  TFolderItem(std::string_view elementText, TReposItem* parent);
  std::vector<std::string>& getNotes() { return FNotes; }
  const std::vector<std::string>& getNotes() const { return FNotes; }

 private:
  std::vector<std::string> FNotes;
};

class TCompItem : public TReposItem {
 public:
  TCompItem(std::string_view elementText, TReposItem* parent);
  ~TCompItem() override;

  const std::string& Executable() const { return FExecutable; }
  void setExecutable(std::string_view s) { FExecutable = s; }
  const std::string& Version() const { return FVersion; }
  const std::string& CompClass() const { return FClass; }
  bool isSystem() const { return FSystem; }
  bool isActive() const { return FActive; }
  void setActive(bool b) { FActive = b; }

  // The init values as an "initsection" element, or the native init text when there is one.
  // indent >= 0: CR LF line ends, the section's tags at indent + 4, values from indent + 6 in
  // steps of 2; below 0 one line.
  std::string getInitSection(int indent) const;
  // Takes the parsed element's init values (a value already held by name takes the new value)
  // or, without any, its native init text and sequenced events. True when anything was found.
  bool initFromInitSection(TCompParser& parsed);
  // 1-based; nullptr outside 1..count.
  TSDMLValue* getInit(int index) const;
  // The first value of exactly this name; nullptr when none.
  TSDMLValue* getInitByName(std::string_view name) const;
  int initCount() const { return static_cast<int>(propertyList.size()); }

 private:
  std::string FExecutable;
  std::string FVersion;
  std::string FClass;
  bool FSystem = false;
  bool FActive = true;
  std::vector<std::unique_ptr<TSDMLValue>> propertyList;
};

class TReportItem : public TReposItem {
 public:
  TReportItem(std::string_view elementText, TReposItem* parent);
  ~TReportItem() override;

  void setItemName(std::string_view name) override;
  // nullptr when the plan could not be read.
  TGReport* getReport() const { return FReport.get(); }
  // The plan's library XML, formatted; "" without a plan.
  std::string asSDML() const;
  // The plan's HTML description; "" without a plan.
  std::string asHTML() const;

 private:
  std::unique_ptr<TGReport> FReport;
};

class TCodeItem : public TReposItem {
 public:
  TCodeItem(std::string_view elementText, TReposItem* parent);
  std::vector<std::string>& getCode() { return FCode; }
  const std::vector<std::string>& getCode() const { return FCode; }

 private:
  std::vector<std::string> FCode;
};

}  // namespace vdn
