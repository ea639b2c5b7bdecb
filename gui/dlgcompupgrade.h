// "Component upgrade": which installed library replaces the one a simulation uses.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace vdn {

// The modal question; the caller sets the initial file and choices before exec and reads
// ChosenFile afterwards.
class TfrmCompUpgrade : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCompUpgrade(QWidget* parent = nullptr);

  QString InitialFile() const { return FInitialFile; }
  void setInitialFile(const QString& f) { FInitialFile = f; }
  QString ChosenFile() const { return FChosenFile; }
  // Returns a reference so the caller can fill the list in place; the list is read on each show.
  QStringList& Choices() { return FChoices; }

  // Give direct access to the child widgets the constructor creates.
  QLineEdit* originalEdit() const { return FOriginal; }
  QListWidget* choiceList() const { return FList; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // FChosenFile is written only by accept.
  QString FInitialFile, FChosenFile;
  QStringList FChoices;
  QLineEdit* FOriginal;
  QListWidget* FList;
};

}  // namespace vdn
