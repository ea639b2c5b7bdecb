// A repository: the user's library of ready-made components, report plans, code fragments and
// folders, held as one flat list of items (parents before their children) read from and written
// back to one XML file (*.vdr, or the older *.cwr).
#pragma once

#include "gui/repositem.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCWRepository {
 public:
  TCWRepository();
  virtual ~TCWRepository();
  TCWRepository(const TCWRepository&) = delete;
  TCWRepository& operator=(const TCWRepository&) = delete;

  const std::string& Name() const { return FName; }
  void setName(std::string_view s) { FName = s; }
  const std::string& FileName() const { return FFileName; }
  void setFileName(std::string_view s) { FFileName = s; }

  void clearRepository();
  // Writes the five-line skeleton (one empty folder "Folder"). Raises std::runtime_error naming
  // the file when it cannot be written.
  static void createNewFile(const std::string& fileName);
  // Reads the file (written as a skeleton first when it is missing) under the given name. False
  // on a read or parse error: the items read before it are kept, FileName and Name unchanged;
  // loadError() then says what went wrong.
  bool loadRepository(const std::string& fileName, std::string_view name);
  const std::string& loadError() const { return FLoadError; }

  // The item factory: the item for the element and, below it, its child items; nullptr for an
  // unknown kind. Raises XMLError for an element that is not XML.
  virtual TReposItem* createItem(std::string_view elementText, std::string_view itemType,
                                 TReposItem* parent);
  TReposItem* insertFolder(std::string_view elementText, TReposItem* parent);
  TReposItem* insertCode(std::string_view elementText, TReposItem* parent);
  TReposItem* insertReport(std::string_view elementText, TReposItem* parent);
  TReposItem* insertComp(std::string_view elementText, TReposItem* parent);
  TReposItem* insertEmptyFolder(TReposItem* parent);
  TReposItem* insertEmptyCode(TReposItem* parent);

  // The items whose parent is `item` (nullptr: the top level), in list order.
  void getChildItems(const TReposItem* item, std::vector<TReposItem*>& list) const;
  const std::vector<std::unique_ptr<TReposItem>>& getAllItems() const { return FItemList; }
  bool changeItemParent(TReposItem* item, TReposItem* newParent);
  // Deletes the item and everything below it; false when it is not in this repository.
  bool delItem(TReposItem* item);

  // The whole repository as XML; the one-line form (not formatted) is what changes are
  // detected by.
  virtual std::string repositoryToXML(bool formatted) const;
  virtual std::string itemsToXML(bool formatted) const;
  // One item and its children (nullptr: the top-level items). indent above 0: CR LF line ends
  // and steps of 2; otherwise one line. The indent -1 form of one item is what goes on the
  // clipboard and between repositories.
  std::string itemToSDML(const TReposItem* item, int indent) const;
  // Writes repositoryToXML(true) and a final CR LF to FileName (UTF-8, through a temporary
  // file renamed over it) and returns the text. Raises std::runtime_error naming the file.
  std::string saveRepository();

  // '"', '&', '\'', '<', '>' to their entities, each character once.
  static std::string XMLEscape(std::string_view text);

 private:
  TReposItem* append(std::unique_ptr<TReposItem> item);
  std::vector<std::unique_ptr<TReposItem>> FItemList;
  std::string FName;
  std::string FFileName;
  std::string FLoadError;
};

// A standard repository may be changed only where its marker file (".___" beside it) exists
// and the user may write the file.
bool standardRepositoryWritable(const std::string& fileName);

}  // namespace vdn
