// The dialog that picks one object (a farm system) of a library file for an import.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QListWidget;
class QPushButton;

namespace vdn {

class TGLibrary;
class TSownfieldListBox;
class TSownfieldObject;

class TfrmItemImport : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmItemImport(QWidget* parent = nullptr);
  ~TfrmItemImport() override;

  // Loads the file (when it exists) and lists its objects of the item type. A file that cannot
  // be read raises its reading error, with the cursor restored.
  void init(const std::string& filename, int chosenItemType);

  // An object of the dialog's library, nullptr until OK with a selection.
  TSownfieldObject* ChosenItem = nullptr;
  const TGLibrary& sourceLibrary() const { return *FSourceLib; }
  TSownfieldListBox& itemList() { return *FItemList; }
  QListWidget* listWidget() const { return lbxItems; }

  // The help page the Help button opens.
  static constexpr int HELP_TOPIC = 4100;

 public slots:
  void OKBtnClick();
  void btnHelpClick();

 private:
  QListWidget* lbxItems = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* btnHelp = nullptr;
  std::unique_ptr<TGLibrary> FSourceLib;
  std::unique_ptr<TSownfieldListBox> FItemList;
};

}  // namespace vdn
