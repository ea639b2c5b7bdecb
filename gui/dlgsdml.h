// A read-only text (a simulation's SDML script, a statistics text) with a search.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace vdn {

// The search: text, match case; searching goes down only.
class TSDMLFindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TSDMLFindDialog(QWidget* parent = nullptr);
  QLineEdit* findEdit() const { return FText; }
  QCheckBox* matchCaseBox() const { return FCase; }
 signals:
  void findNext();

 private:
  QLineEdit* FText;
  QCheckBox* FCase;
};

class TfrmSDML : public QDialog {
  Q_OBJECT
 public:
  using TInfoBox = std::function<void(QWidget*, const QString&)>;

  explicit TfrmSDML(QWidget* parent = nullptr);

  void init(const QString& fileName);
  void initMemo(const QStringList& lines);
  void setInfoBox(TInfoBox f) { FInfo = std::move(f); }

  // From just after the selection to the first occurrence; false and "Not found" when none.
  bool search(const QString& text, bool matchCase);
  // "Find...": the find dialog with the selected text.
  void openFind();
  // "Find again": one character past the selection, then on with the dialog's text.
  bool findAgain();

  QPlainTextEdit* memo() const { return FMemo; }
  TSDMLFindDialog* findDialog() const { return FFind; }

 private:
  QPlainTextEdit* FMemo;
  TSDMLFindDialog* FFind;
  TInfoBox FInfo;
};

}  // namespace vdn
